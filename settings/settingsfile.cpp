#include "settings/settingsfile.h"

#include "platform/appinfo.h"
#include "settings/clsinifile.h"
#include "settings/filerules.h"
#include "settings/profilefile_p.h"
#include "settings/savelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

namespace {

// How a key's value is written after the "=".
enum class TextForm {
    Position, // decimal text, "0" for a negative number
    Digits, // decimal text
    BlankDigits, // one blank, then the decimal text
};

// A key of the file: where it stands, its default, how it is written and the field of
// StoredSettings that holds it. The file keeps a whole 32-bit number for every key; T is
// what that number stands for.
template<typename T> struct Key
{
    QLatin1String section;
    QLatin1String name;
    T defaultValue;
    TextForm form;
    T StoredSettings::*field;

    T &of(StoredSettings &values) const { return values.*field; }
    const T &of(const StoredSettings &values) const { return values.*field; }
};

// A history slot's key: its field is one of StoredSettings::records.
struct RecordKey
{
    QLatin1String section;
    QLatin1String name;
    ColorValue defaultValue;
    TextForm form;
    int slot; // 1 to RecordList::Count

    ColorValue &of(StoredSettings &values) const { return values.records[index()]; }
    const ColorValue &of(const StoredSettings &values) const { return values.records[index()]; }
    constexpr std::size_t index() const { return static_cast<std::size_t>(slot - 1); }
};

constexpr QLatin1String Window("Window");
constexpr QLatin1String Color("Color");
constexpr QLatin1String View("View");
constexpr QLatin1String Copy("Copy");
constexpr QLatin1String Record("Record");

// Every key of the file, in the order a new file lists them.
constexpr std::tuple Keys {
    Key<qint32> {Window, QLatin1String("Top"), -1, TextForm::Position, &StoredSettings::top},
    Key<qint32> {Window, QLatin1String("Left"), -1, TextForm::Position, &StoredSettings::left},
    Key<qint16> {Color, QLatin1String("Red"), 255, TextForm::Digits, &StoredSettings::red},
    Key<qint16> {Color, QLatin1String("Green"), 255, TextForm::Digits, &StoredSettings::green},
    Key<qint16> {Color, QLatin1String("Blue"), 255, TextForm::Digits, &StoredSettings::blue},
    Key<bool> {View, QLatin1String("WindowFront"), true, TextForm::Digits,
               &StoredSettings::windowFront},
    Key<bool> {Copy, QLatin1String("AutoCopy"), true, TextForm::Digits, &StoredSettings::autoCopy},
    RecordKey {Record, QLatin1String("PicRecord1"), ColorWhite, TextForm::BlankDigits, 1},
    RecordKey {Record, QLatin1String("PicRecord2"), ColorWhite, TextForm::BlankDigits, 2},
    RecordKey {Record, QLatin1String("PicRecord3"), ColorWhite, TextForm::BlankDigits, 3},
    RecordKey {Record, QLatin1String("PicRecord4"), ColorWhite, TextForm::BlankDigits, 4},
    RecordKey {Record, QLatin1String("PicRecord5"), ColorWhite, TextForm::BlankDigits, 5},
    RecordKey {Record, QLatin1String("PicRecord6"), ColorWhite, TextForm::BlankDigits, 6},
    RecordKey {Record, QLatin1String("PicRecord7"), ColorWhite, TextForm::BlankDigits, 7},
    RecordKey {Record, QLatin1String("PicRecord8"), ColorWhite, TextForm::BlankDigits, 8},
    RecordKey {Record, QLatin1String("PicRecord9"), ColorWhite, TextForm::BlankDigits, 9},
    RecordKey {Record, QLatin1String("PicRecord10"), ColorWhite, TextForm::BlankDigits, 10},
};

// Calls visit(key) for every key, in the table's order.
template<typename Visit> constexpr void forEachKey(Visit visit)
{
    std::apply([&](const auto &...key) { (visit(key), ...); }, Keys);
}

constexpr int slotOf(const RecordKey &key)
{
    return key.slot;
}

template<typename T> constexpr int slotOf(const Key<T> &)
{
    return 0;
}

// True when the table's history keys are slots 1, 2 … RecordList::Count, each once, in order.
constexpr bool oneKeyPerSlot()
{
    int next = 1;
    bool inOrder = true;
    forEachKey([&](const auto &key) {
        if (const int slot = slotOf(key); slot != 0)
            inOrder = inOrder && slot == next++;
    });
    return inOrder && next == RecordList::Count + 1;
}

// Seven keys of the program's own and one for each history slot, each slot with its field.
constexpr std::size_t KeyCount = 17;
static_assert(std::tuple_size_v<decltype(Keys)> == KeyCount);
static_assert(oneKeyPerSlot());
static_assert(std::tuple_size_v<decltype(StoredSettings::records)> == RecordList::Count);

// What the number read for a key stands for.
qint32 fromNumber(const Key<qint32> &, qint32 twips)
{
    return twips;
}

qint16 fromNumber(const Key<qint16> &, qint32 component)
{
    return static_cast<qint16>(std::clamp(component, 0, 255));
}

// Only 1 checks: any other number, a 2 written by hand too, unchecks.
bool fromNumber(const Key<bool> &, qint32 number)
{
    return number == 1;
}

ColorValue fromNumber(const RecordKey &, qint32 colour)
{
    // MakeColor brings each part into 0..255: 16777216 (blue 256) is pure blue.
    return MakeColor(SplitColor(colour));
}

// The number a key's value is written as: a check is 1 or 0.
template<typename T> qint32 toNumber(T value)
{
    return static_cast<qint32>(value);
}

QString valueText(TextForm form, qint32 number)
{
    switch (form) {
    case TextForm::Position:
        return number > 0 ? QString::number(number) : QStringLiteral("0");
    case TextForm::Digits:
        return QString::number(number);
    case TextForm::BlankDigits:
        return u' ' + QString::number(number);
    }
    return {};
}

QByteArray bytes(QLatin1String text)
{
    return QByteArray(text.data(), text.size());
}

constexpr QLatin1String FileName("Dapplewick.ini");

// A save takes well under a second even at MaxFileSize on a local disk; a slow disk or a
// network share can take many, and the copy closed later must still wait for the earlier
// one to finish, or the earlier one's file would replace its own. A lock held longer than
// this is stuck; the save then goes ahead without it, still replacing the file whole.
constexpr int LockWaitMs = 30000;

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

StoredSettings::StoredSettings()
{
    forEachKey([this](const auto &key) { key.of(*this) = key.defaultValue; });
}

QString SettingsFile::settingsPath(const QString &folder)
{
    const QString beside = AppInfo::fileBeside(folder, FileName);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString perUser = AppInfo::fileBeside(QDir::toNativeSeparators(config), FileName);
    if (!config.isEmpty() && AppInfo::isInstallFolder(folder))
        return perUser;
    if (FileRules::nameInUse(nativeName(beside)))
        return beside;
    if (!config.isEmpty() && AppInfo::isInstalledLayout(folder))
        return perUser;
    // Root may write anywhere; the save goes by the owner's permission.
    if (FileRules::folderTakesNewFiles(nativeName(folder)))
        return beside;
    return config.isEmpty() ? beside : perUser;
}

StoredSettings SettingsFile::load(const QString &path)
{
    StoredSettings values;
    // Looked at before any read: what is no regular file reads as a missing one, and a huge
    // file would be read for nothing.
    const QByteArray name = nativeName(path);
    if (!FileRules::isRegularFile(name) || FileRules::fileSize(name) > MaxFileSize)
        return values;

    clsIniFile ini;
    ini.setPFileName(path);
    forEachKey([&](const auto &key) {
        if (ini.pSection() != key.section)
            ini.setPSection(key.section);
        key.of(values) = fromNumber(key, ini.mGetLong(key.name, toNumber(key.defaultValue)));
    });
    return values;
}

bool SettingsFile::WriteSettings(const QString &path, const StoredSettings &values)
{
    // The per-user configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Beside the file a link names, so that saves through any link to it share the lock.
    const QByteArray target = FileRules::followLinks(nativeName(path));
    const auto isWritable = [&] {
        if (FileRules::fileSize(target) > MaxFileSize)
            return FileRules::WriteMode::Refused;
        return FileRules::writeMode(target);
    };
    // Another user's link in a shared folder is no choice of the user's: said, where someone
    // may read it.
    const auto refused = [&](FileRules::WriteMode mode) {
        if (mode == FileRules::WriteMode::PlantedLink) {
            const QByteArray name = nativeName(path);
            const QByteArray what
                = target == name ? QByteArray("it is") : "it leads through " + target + ",";
            std::fprintf(stderr,
                         "dapplewick: the settings were not saved to %s: %s another user's link "
                         "in a folder that everyone may write\n",
                         name.constData(), what.constData());
        }
        return mode == FileRules::WriteMode::Refused || mode == FileRules::WriteMode::PlantedLink;
    };
    const FileRules::WriteMode mode = isWritable();
    if (refused(mode))
        return false;

    // Without a writable folder there is neither a lock nor a leftover to remove.
    std::optional<SaveLock> lock;
    if (mode == FileRules::WriteMode::Replace) {
        lock.emplace(target, LockWaitMs);
        FileRules::removeLeftoverTemporaries(target);
        // Again under the lock: the file may have changed meanwhile.
        if (refused(isWritable()))
            return false;
    }

    QList<Profile::KeyWrite> writes;
    writes.reserve(static_cast<qsizetype>(KeyCount));
    forEachKey([&](const auto &key) {
        writes.append({bytes(key.section), bytes(key.name),
                       valueText(key.form, toNumber(key.of(values))).toUtf8()});
    });
    errno = 0;
    if (Profile::writeStrings(writes, target))
        return true;
    // The file could be written, and was not: a full disk, a quota, a failing device. Not
    // the user's choice, so said, where someone may read it.
    const int error = errno;
    std::fprintf(stderr, "dapplewick: the settings were not saved to %s: %s\n", target.constData(),
                 error != 0 ? std::strerror(error) : "it could not be written");
    return false;
}
