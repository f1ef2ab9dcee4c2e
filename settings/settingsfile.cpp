#include "settings/settingsfile.h"

#include "platform/appinfo.h"
#include "platform/profile.h"
#include "settings/clsinifile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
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

// A save takes well under a second even at MaxFileSize, so a copy that holds the lock for
// longer is stuck; the save then goes ahead without it, still replacing the file whole.
constexpr int LockWaitMs = 3000;
// A lock file this old is stale even when its process still runs, or runs on another host.
constexpr int StaleLockMs = 10000;
// QLockFile makes the lock file, then writes its owner into it; a save killed in between
// leaves a lock without an owner, which QLockFile would wait on until StaleLockMs.
constexpr qint64 OwnerlessLockMs = 1000;
// Without the lock, a younger temporary file may belong to a save still under way.
constexpr qint64 StaleTemporarySeconds = 60;

// The file a save replaces: as in the profile write, a symbolic link is written through
// and may name a file not there yet.
QFileInfo writeTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
}

// What the profile write accepts, looked at before anything is created beside the file:
// a regular file (or none yet) and its folder, both writable for their owner, as the
// classic routine fails on a read-only file, also for root.
bool isReplaceable(const QFileInfo &target)
{
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir() || !folder.permission(QFile::WriteOwner))
        return false;
    if (!target.exists())
        return !target.isSymLink(); // a loop of links
    return target.isFile() && target.permission(QFile::WriteOwner)
        && target.size() <= SettingsFile::MaxFileSize;
}

// QSaveFile writes "<name>.XXXXXX" beside the file, the X six ASCII letters, and renames it
// over the file at the end; a save killed at that moment leaves it behind.
bool isTemporaryOf(QStringView name, QStringView fileName)
{
    constexpr qsizetype Letters = 6;
    if (name.size() != fileName.size() + 1 + Letters || !name.startsWith(fileName)
        || name[fileName.size()] != u'.')
        return false;
    for (const QChar c : name.sliced(fileName.size() + 1)) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// QLockFile takes over the lock of a copy that is gone; this also takes over one that a
// killed copy left without its owner. False when a running copy still holds it after
// LockWaitMs.
bool takeLock(QLockFile &lock, const QString &lockPath)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if (lock.tryLock(100))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        qint64 pid = 0;
        QString host;
        QString application;
        const QDateTime made = QFileInfo(lockPath).lastModified();
        if (!lock.getLockInfo(&pid, &host, &application) && made.isValid()
            && made.msecsTo(QDateTime::currentDateTime()) > OwnerlessLockMs)
            lock.removeStaleLockFile();
    } while (waited.elapsed() < LockWaitMs);
    return false;
}

// While the lock is held no other save is under way, so every temporary file of the
// target's is left over; without it, only those older than a minute surely are.
void removeStaleTemporaries(const QFileInfo &target, bool locked)
{
    const QDateTime now = QDateTime::currentDateTime();
    QDirIterator it(target.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (!isTemporaryOf(entry.fileName(), target.fileName()))
            continue;
        if (locked || entry.lastModified().secsTo(now) > StaleTemporarySeconds)
            QFile::remove(entry.filePath());
    }
}

} // namespace

QString SettingsFile::fileName()
{
    return QStringLiteral("Dapplewick.ini");
}

QString SettingsFile::settingsPath(const QString &folder)
{
    const QString beside = AppInfo::fileBeside(folder, fileName());
    const QFileInfo file(beside);
    if (file.exists() || file.isSymLink())
        return beside;
    // isWritable() lets root write anywhere; the save goes by the owner's permission.
    const QFileInfo dir(folder);
    if (dir.isDir() && dir.isWritable() && dir.permission(QFile::WriteOwner))
        return beside;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return beside;
    return AppInfo::fileBeside(QDir::toNativeSeparators(config), fileName());
}

StoredSettings SettingsFile::load(const QString &path)
{
    // Looked at before any read: a FIFO would hold the start, a device or a huge file would
    // be read for nothing.
    const QFileInfo file(path);
    if (file.exists() && (!file.isFile() || file.size() > MaxFileSize))
        return StoredSettings {};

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

bool SettingsFile::WriteSettings(const QString &path, const StoredSettings &values)
{
    // The per-user configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QFileInfo target = writeTarget(path);
    if (!isReplaceable(target))
        return false;

    // Beside the file a link names, so that saves through any link to it share the lock.
    const QString lockPath = target.absoluteFilePath() + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(StaleLockMs);
    const bool locked = takeLock(lock, lockPath);
    removeStaleTemporaries(target, locked);
    // Again under the lock: the file may have changed meanwhile.
    if (!isReplaceable(QFileInfo(target.absoluteFilePath())))
        return false;

    const Numbers numbers = toNumbers(values);
    QList<Profile::KeyWrite> writes;
    writes.reserve(static_cast<qsizetype>(Keys.size()));
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        writes.append({QString(Keys[i].section).toUtf8(), QString(Keys[i].key).toUtf8(),
                       valueText(Keys[i].form, numbers[i]).toUtf8()});
    }
    return Profile::writeStrings(writes, target.absoluteFilePath().toUtf8()) != 0;
}
