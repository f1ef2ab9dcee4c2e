#include "settings/settingsfile.h"

#include "platform/appinfo.h"
#include "settings/clsinifile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// How a value is written.
enum class Form {
    Position, // decimal text, "0" for a negative number, "." before a fraction
    Digits, // decimal text
    BlankDigits, // one blank, then the decimal text
};

struct Key
{
    QLatin1String section;
    QLatin1String key;
    qint32 defaultValue;
    Form form;
};

// Every key of the file in the order a new file lists them, with its default.
constexpr std::array<Key, 17> Keys = {{
    {QLatin1String("Window"), QLatin1String("Top"), -1, Form::Position},
    {QLatin1String("Window"), QLatin1String("Left"), -1, Form::Position},
    {QLatin1String("Color"), QLatin1String("Red"), 255, Form::Digits},
    {QLatin1String("Color"), QLatin1String("Green"), 255, Form::Digits},
    {QLatin1String("Color"), QLatin1String("Blue"), 255, Form::Digits},
    {QLatin1String("View"), QLatin1String("WindowFront"), 1, Form::Digits},
    {QLatin1String("Copy"), QLatin1String("AutoCopy"), 1, Form::Digits},
    {QLatin1String("Record"), QLatin1String("PicRecord1"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord2"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord3"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord4"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord5"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord6"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord7"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord8"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord9"), ColorWhite, Form::BlankDigits},
    {QLatin1String("Record"), QLatin1String("PicRecord10"), ColorWhite, Form::BlankDigits},
}};

// Positions of the keys in the table.
enum Index { Top, Left, Red, Green, Blue, WindowFront, AutoCopy, PicRecord1 };

using Numbers = std::array<double, Keys.size()>;

qint16 component(double number)
{
    return static_cast<qint16>(std::clamp(number, 0.0, 255.0));
}

StoredSettings fromNumbers(const Numbers &numbers)
{
    StoredSettings values;
    values.top = numbers[Top];
    values.left = numbers[Left];
    values.red = component(numbers[Red]);
    values.green = component(numbers[Green]);
    values.blue = component(numbers[Blue]);
    values.windowFront = numbers[WindowFront] == 1;
    values.autoCopy = numbers[AutoCopy] == 1;
    for (int n = 0; n < StoredSettings::RecordCount; ++n) {
        // MakeColor brings each part into 0..255: 16777216 (blue 256) is pure blue.
        const auto stored = static_cast<ColorValue>(numbers[PicRecord1 + n]);
        values.records[static_cast<std::size_t>(n)] = MakeColor(SplitColor(stored));
    }
    return values;
}

Numbers toNumbers(const StoredSettings &values)
{
    Numbers numbers {};
    numbers[Top] = values.top;
    numbers[Left] = values.left;
    numbers[Red] = values.red;
    numbers[Green] = values.green;
    numbers[Blue] = values.blue;
    numbers[WindowFront] = values.windowFront ? 1 : 0;
    numbers[AutoCopy] = values.autoCopy ? 1 : 0;
    for (int n = 0; n < StoredSettings::RecordCount; ++n)
        numbers[PicRecord1 + n] = values.records[static_cast<std::size_t>(n)];
    return numbers;
}

QString positionText(double twips)
{
    if (!(twips > 0) || !std::isfinite(twips))
        return QStringLiteral("0");
    if (twips == std::floor(twips))
        return QString::number(twips, 'f', 0);
    QString text = QString::number(twips, 'f', 6);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString valueText(Form form, double number)
{
    switch (form) {
    case Form::Position:
        return positionText(number);
    case Form::Digits:
        return QString::number(static_cast<qint64>(number));
    case Form::BlankDigits:
        return u' ' + QString::number(static_cast<qint64>(number));
    }
    return {};
}

} // namespace

QString SettingsFile::fileName()
{
    return QStringLiteral("Dapplewick.ini");
}

QString SettingsFile::settingsPath(const QString &folder)
{
    const QString beside = AppInfo::fileBeside(folder, fileName());
    if (QFileInfo::exists(beside) || QFileInfo(folder).isWritable())
        return beside;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return beside;
    return AppInfo::fileBeside(QDir::toNativeSeparators(config), fileName());
}

StoredSettings SettingsFile::load(const QString &path)
{
    clsIniFile ini;
    ini.setPFileName(path);
    Numbers numbers {};
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (ini.pSection() != Keys[i].section)
            ini.setPSection(Keys[i].section);
        numbers[i] = ini.mGetLong(Keys[i].key, Keys[i].defaultValue);
    }
    return fromNumbers(numbers);
}

void SettingsFile::WriteSettings(const QString &path, const StoredSettings &values)
{
    // The per-user configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());

    const Numbers numbers = toNumbers(values);
    clsIniFile ini;
    ini.setPFileName(path);
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (ini.pSection() != Keys[i].section)
            ini.setPSection(Keys[i].section);
        ini.mSetString(Keys[i].key, valueText(Keys[i].form, numbers[i]));
    }
}
