#include "settings/settingsfile.h"

#include "colour/recordlist.h"
#include "dapplewick/version.h"
#include "settings/savelock.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(StoredSettings)

namespace {

// Every field on one line, so that a failed comparison shows what differs.
QString describe(const StoredSettings &s)
{
    QString text = u"top %1 left %2 rgb %3,%4,%5 front %6 autocopy %7 records"_s.arg(s.top)
                       .arg(s.left)
                       .arg(s.red)
                       .arg(s.green)
                       .arg(s.blue)
                       .arg(s.windowFront)
                       .arg(s.autoCopy);
    for (const ColorValue record : s.records)
        text += u' ' + QString::number(record);
    return text;
}

StoredSettings with(void (*change)(StoredSettings &))
{
    StoredSettings values;
    change(values);
    return values;
}

const QByteArray DefaultFile
    = asNewFile("[Window]\nTop=0\nLeft=0\n[Color]\nRed=255\nGreen=255\nBlue=255\n"
                "[View]\nWindowFront=1\n[Copy]\nAutoCopy=1\n[Record]\n"
                "PicRecord1= 16777215\nPicRecord2= 16777215\nPicRecord3= 16777215\n"
                "PicRecord4= 16777215\nPicRecord5= 16777215\nPicRecord6= 16777215\n"
                "PicRecord7= 16777215\nPicRecord8= 16777215\nPicRecord9= 16777215\n"
                "PicRecord10= 16777215\n"_ba);

// Settings that differ in every key from those of another n.
StoredSettings variant(int n)
{
    StoredSettings values;
    values.top = 100 * n;
    values.left = 200 * n;
    values.red = static_cast<qint16>(n);
    values.green = static_cast<qint16>(2 * n);
    values.blue = static_cast<qint16>(3 * n);
    values.windowFront = n % 2 == 0;
    values.autoCopy = n % 2 == 0;
    for (int i = 0; i < StoredSettings::RecordCount; ++i)
        values.records[static_cast<std::size_t>(i)] = n * 100000 + i;
    return values;
}

// A file edited by hand: every key of the program's, in other letter cases and with
// blanks, amid sections of its own. `others` of those make it large enough for a save to
// take a while.
QByteArray foreignFile(int others)
{
    QByteArray text = "; kept\r\n[window]\r\nTOP = 15\r\nleft=3\r\n"_ba;
    for (int i = 0; i < others; ++i)
        text += "[Other" + QByteArray::number(i) + "]\r\nk=" + QByteArray(60, 'x') + "\r\n";
    text += "[COLOR]\r\nred=1\r\ngreen=2\r\nblue=3\r\n[View]\r\nWindowFront=0\r\n"
            "[Copy]\r\nAutoCopy=0\r\n[record]\r\n"_ba;
    for (int n = 1; n <= StoredSettings::RecordCount; ++n)
        text += "picrecord" + QByteArray::number(n) + "= 7\r\n";
    return text + "[Zzz]\r\n; the end\r\n";
}

// What the settings file holds after a save of `values` into `before`.
QByteArray savedInto(const QByteArray &before, const StoredSettings &values)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Dapplewick.ini"_s);
    putFile(path, before);
    SettingsFile::WriteSettings(path, values);
    return fileText(path);
}

// Everything in the folder, sorted as QStringList::sort() does.
QStringList entriesOf(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    entries.sort();
    return entries;
}

// This test program again, in one of the child modes at the end of this file. A child
// still running after timeoutMs is killed, and the result is empty.
std::optional<QByteArray> runChild(const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return process.readAllStandardOutput().trimmed();
}

#ifdef Q_OS_WIN
// The name the system gives this machine, as a lock of this host's holds it.
QByteArray computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return {};
    return QString::fromWCharArray(name, int(size)).toUtf8();
}
#endif

// The settings file's name in the program's folder, as the program makes it.
QString besideFile(const QString &folder)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(u"Dapplewick.ini"_s));
}

// The settings file's name in the user's configuration folder.
QString perUserFile()
{
    return QDir::toNativeSeparators(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(u"Dapplewick.ini"_s));
}

// What keeps the program's folder from being written, root included.
enum class Lock { None, Immutable, Mode };
// What the program's folder holds under the settings file's name.
enum class Beside { Nothing, File, ReadOnlyFile, Link };
// Where the settings are kept: beside the program, or in the user's configuration folder.
enum class Place { Beside, Config };
// What stands under the settings file's name instead of a regular file.
enum class NotRegular {
    Folder,
#ifdef Q_OS_UNIX
    Fifo,
    Device,
    ZeroLink,
    FifoLink
#endif
};
// What stands under the lock's name that is no lock a save may take or remove.
enum class ForeignLock {
    UserFile,
    Empty,
    OldFormat,
    Folder,
    OtherHost,
#ifdef Q_OS_UNIX
    DanglingLink,
    OtherUser,
    Immutable
#endif
};

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void missingFileGivesDefaults();
    void load_data();
    void load();
    void loadCrLf_data();
    void loadCrLf();
    void historyTooltipFollowsStoredColour_data();
    void historyTooltipFollowsStoredColour();
    void writeNewFile();
    void writeValueTexts_data();
    void writeValueTexts();
    void writeKeepsForeignFile();
    void writeThenLoadRoundTrips();
    void settingsPath_data();
    void settingsPath();
    void fallbackFolderCreatedOnWrite();

    void noRegularFile_data();
    void noRegularFile();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void readOnlyNotWritten_data();
    void readOnlyNotWritten();
    void onlyOwnLeftoversRemoved();
#ifdef Q_OS_UNIX
    // Folders their owner may not write, install folders, symbolic links, owners and modes
    // and file size limits: POSIX's own.
    void unwritableFolderWrittenInPlace();
    void installFolderKeepsSettingsPerUser_data();
    void installFolderKeepsSettingsPerUser();
    void installedLayoutKeepsSettingsPerUser_data();
    void installedLayoutKeepsSettingsPerUser();
    void linkWrittenThrough_data();
    void linkWrittenThrough();
    void folderHeldOpenFollowsRelativeLink();
    void ownerGroupAndModeKept();
    void failedWriteReportedAndFileKept();
#endif
#ifdef Q_OS_WIN
    void attributesKept();
#endif
    void heldLockDelaysSave_data();
    void heldLockDelaysSave();
    void staleLockTakenOver_data();
    void staleLockTakenOver();
    void foreignLockLeftAlone_data();
    void foreignLockLeftAlone();
    void killedSavesLeaveWholeFile();
    void simultaneousSavesKeepOneWhole();

private:
    QString path() const
    {
        return m_dir->filePath(u"Dapplewick.ini"_s);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsFile::initTestCase()
{
    QCoreApplication::setApplicationName(u"Dapplewick"_s);
#ifdef Q_OS_WIN
    // Elsewhere the test's environment gives it a configuration folder of its own; here the
    // user's own would be used, and emptied.
    QStandardPaths::setTestModeEnabled(true);
#endif
}

void TestSettingsFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsFile::missingFileGivesDefaults()
{
    const StoredSettings values = SettingsFile::load(path());
    QCOMPARE(describe(values), describe(StoredSettings {}));
    QCOMPARE(values.top, -1);
    QCOMPARE(values.left, -1);
    QCOMPARE(values.records[9], ColorWhite);
    QVERIFY(!QFile::exists(path())); // reading never creates the file
}

void TestSettingsFile::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<StoredSettings>("expected");

    QTest::newRow("only Red=0") << "[Color]\nRed=0\n"_ba
                                << with([](StoredSettings &s) { s.red = 0; });
    QTest::newRow("WindowFront=2 unchecks")
        << "[View]\nWindowFront=2\n"_ba << with([](StoredSettings &s) { s.windowFront = false; });
    QTest::newRow("WindowFront=0 unchecks")
        << "[View]\nWindowFront=0\n"_ba << with([](StoredSettings &s) { s.windowFront = false; });
    QTest::newRow("AutoCopy=2 unchecks")
        << "[Copy]\nAutoCopy=2\n"_ba << with([](StoredSettings &s) { s.autoCopy = false; });
    QTest::newRow("options without keys stay checked")
        << "[View]\n[Copy]\n"_ba << StoredSettings {};
    QTest::newRow("place") << "[Window]\nTop=1200\nLeft=-30\n"_ba << with([](StoredSettings &s) {
        s.top = 1200;
        s.left = -30;
    });
    QTest::newRow("place beyond 32 bits wraps, as on Windows")
        << "[Window]\nTop=4294967396\nLeft=-4294967297\n"_ba << with([](StoredSettings &s) {
               s.top = 100;
               s.left = -1;
           });
    QTest::newRow("components clamped, no number reads 0")
        << "[Color]\nRed=300\nGreen=-5\nBlue=abc\n"_ba << with([](StoredSettings &s) {
               s.red = 255;
               s.green = 0;
               s.blue = 0;
           });
    QTest::newRow("component beyond 16 bits clamped")
        << "[Color]\nRed=70000\nGreen=-70000\n"_ba << with([](StoredSettings &s) {
               s.red = 255;
               s.green = 0;
           });
    QTest::newRow("history in range")
        << "[Record]\nPicRecord1= 255\nPicRecord10=0\n"_ba << with([](StoredSettings &s) {
               s.records[0] = 255;
               s.records[9] = 0;
           });
    QTest::newRow("history out of range, part by part")
        << "[Record]\nPicRecord1= 16777216\nPicRecord2=-1\nPicRecord3=2147483647\n"_ba
        << with([](StoredSettings &s) {
               s.records[0] = 16711680; // blue 256 becomes 255
               s.records[1] = 65535; // blue -1 becomes 0
               s.records[2] = 16777215;
           });
    QTest::newRow("written elsewhere: CRLF, case, blanks, comments")
        << "; mine\r\n[COLOR]\r\n red = 10 \r\nGREEN=20\r\n[color]\r\nBlue=1\r\n"
           "[record]\r\npicrecord2 = \"33023\"\r\n"_ba
        << with([](StoredSettings &s) {
               s.red = 10;
               s.green = 20;
               s.records[1] = 33023;
           });
    QTest::newRow("binary file gives defaults")
        << QByteArray("\x00\xFF[\x01\n=\n\r\r[[]]\x00=\xFE\n", 17) << StoredSettings {};
}

void TestSettingsFile::load()
{
    QFETCH(QByteArray, file);
    QFETCH(StoredSettings, expected);
    putFile(path(), file);
    QCOMPARE(describe(SettingsFile::load(path())), describe(expected));
    QCOMPARE(fileText(path()), file);
}

void TestSettingsFile::loadCrLf_data()
{
    load_data();
}

// Every file of the load table, its lines ended in CR LF as on Windows, loads the same.
void TestSettingsFile::loadCrLf()
{
    QFETCH(QByteArray, file);
    QFETCH(StoredSettings, expected);
    putFile(path(), withCrLf(file));
    QCOMPARE(describe(SettingsFile::load(path())), describe(expected));
}

void TestSettingsFile::historyTooltipFollowsStoredColour_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("pure red") << "[Record]\nPicRecord1= 255\n"_ba << u"R：255 G：0 B：0"_s;
    QTest::newRow("no Record section") << "[Color]\nRed=0\n"_ba << u"R：255 G：255 B：255"_s;
    QTest::newRow("16777216 shows the blue it fills")
        << "[Record]\nPicRecord1= 16777216\n"_ba << u"R：0 G：0 B：255"_s;
}

void TestSettingsFile::historyTooltipFollowsStoredColour()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, tooltip);
    putFile(path(), file);
    const StoredSettings values = SettingsFile::load(path());
    RecordList records;
    for (int n = 1; n <= RecordList::Count; ++n)
        records.SetRecord(n, values.records[static_cast<std::size_t>(n - 1)]);
    QCOMPARE(records.tooltipText(1), tooltip);
    QCOMPARE(records.tooltipText(10), u"R：255 G：255 B：255"_s);
}

void TestSettingsFile::writeNewFile()
{
    // A cleared history and a window never placed: all seventeen keys in their order.
    RecordList records;
    records.AddRecord(255);
    records.ClearRecords();
    StoredSettings values;
    for (int n = 1; n <= RecordList::Count; ++n)
        values.records[static_cast<std::size_t>(n - 1)] = records.GetRecord(n);
    QVERIFY(SettingsFile::WriteSettings(path(), values));
    QCOMPARE(fileText(path()), DefaultFile);
}

void TestSettingsFile::writeValueTexts_data()
{
    QTest::addColumn<StoredSettings>("values");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("top") << with([](StoredSettings &s) { s.top = 1200; }) << "Top=1200\n"_ba;
    QTest::newRow("negative top saved 0")
        << with([](StoredSettings &s) { s.top = -45; }) << "Top=0\n"_ba;
    QTest::newRow("negative left saved 0")
        << with([](StoredSettings &s) { s.left = -1; }) << "Left=0\n"_ba;
    QTest::newRow("black") << with([](StoredSettings &s) { s.red = s.green = s.blue = 0; })
                           << "Red=0\nGreen=0\nBlue=0\n"_ba;
    QTest::newRow("options off") << with([](StoredSettings &s) {
        s.windowFront = false;
        s.autoCopy = false;
    }) << "WindowFront=0\n[Copy]\nAutoCopy=0\n"_ba;
    QTest::newRow("history with blank") << with([](StoredSettings &s) {
        s.records[0] = 255;
        s.records[9] = 0;
    }) << "PicRecord1= 255\nPicRecord2= 16777215\n"_ba;
    QTest::newRow("last history slot")
        << with([](StoredSettings &s) { s.records[9] = 0; }) << "PicRecord10= 0\n"_ba;
}

void TestSettingsFile::writeValueTexts()
{
    QFETCH(StoredSettings, values);
    QFETCH(QByteArray, line);
    SettingsFile::WriteSettings(path(), values);
    const QByteArray text = fileText(path());
    QVERIFY2(text.contains(asNewFile(line)), text.constData());
    QCOMPARE(text.count('\n'), 22); // five section lines and seventeen keys
}

void TestSettingsFile::writeKeepsForeignFile()
{
    putFile(path(),
            "; kept\r\n[window]\r\nTOP = 15\r\nWidth=300\r\n\r\n[Other]\r\nk=v\r\n"
            "[Record]\r\nPicRecord10=0\r\n"_ba);
    StoredSettings values;
    values.top = 30;
    values.left = 45;
    values.records[9] = 255;
    SettingsFile::WriteSettings(path(), values);
    QCOMPARE(fileText(path()),
             "; kept\r\n[window]\r\nTOP =30\r\nWidth=300\r\nLeft=45\r\n\r\n[Other]\r\nk=v\r\n"
             "[Record]\r\nPicRecord10= 255\r\nPicRecord1= 16777215\r\nPicRecord2= 16777215\r\n"
             "PicRecord3= 16777215\r\nPicRecord4= 16777215\r\nPicRecord5= 16777215\r\n"
             "PicRecord6= 16777215\r\nPicRecord7= 16777215\r\nPicRecord8= 16777215\r\n"
             "PicRecord9= 16777215\r\n[Color]\r\nRed=255\r\nGreen=255\r\nBlue=255\r\n"
             "[View]\r\nWindowFront=1\r\n[Copy]\r\nAutoCopy=1\r\n"_ba);
}

void TestSettingsFile::writeThenLoadRoundTrips()
{
    StoredSettings values;
    values.top = 2400;
    values.left = 15;
    values.red = 1;
    values.green = 128;
    values.blue = 0;
    values.windowFront = false;
    values.autoCopy = true;
    for (int n = 0; n < StoredSettings::RecordCount; ++n)
        values.records[static_cast<std::size_t>(n)] = n * 1677721;
    SettingsFile::WriteSettings(path(), values);
    QCOMPARE(describe(SettingsFile::load(path())), describe(values));
    // A second save of the same values leaves the file byte for byte.
    const QByteArray first = fileText(path());
    SettingsFile::WriteSettings(path(), values);
    QCOMPARE(fileText(path()), first);
}

#ifdef Q_OS_UNIX
void TestSettingsFile::unwritableFolderWrittenInPlace()
{
    putFile(path(), "[Color]\nRed=1\n");
    {
        ReadOnlyFolder locked(m_dir->path());
        if (!locked.isActive())
            QSKIP("running as root on a file system without the immutable flag");
        QVERIFY(SettingsFile::WriteSettings(path(), variant(2)));
    }
    QCOMPARE(describe(SettingsFile::load(path())), describe(variant(2)));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"Dapplewick.ini"_s});
}
#endif

void TestSettingsFile::settingsPath_data()
{
    QTest::addColumn<QString>("folder"); // below the test's folder
    QTest::addColumn<Lock>("lock"); // on the folder exe
    QTest::addColumn<Beside>("beside"); // what exe holds under the file's name
    QTest::addColumn<Place>("expected");
    // clang-format off
    QTest::newRow("writable folder")                        << u"exe"_s  << Lock::None      << Beside::Nothing      << Place::Beside;
    QTest::newRow("trailing separator")                     << u"exe/"_s << Lock::None      << Beside::Nothing      << Place::Beside;
    QTest::newRow("missing folder")                         << u"gone"_s << Lock::None      << Beside::Nothing      << Place::Config;
#ifdef Q_OS_UNIX
    QTest::newRow("locked folder with file")                << u"exe"_s  << Lock::Immutable << Beside::File         << Place::Beside;
    QTest::newRow("locked folder without file")             << u"exe"_s  << Lock::Immutable << Beside::Nothing      << Place::Config;
    QTest::newRow("owner may not write the folder")         << u"exe"_s  << Lock::Mode      << Beside::Nothing      << Place::Config;
    QTest::newRow("read-only file in such a folder stays")  << u"exe"_s  << Lock::Mode      << Beside::ReadOnlyFile << Place::Beside;
    QTest::newRow("link to a missing file stays")           << u"exe"_s  << Lock::Mode      << Beside::Link         << Place::Beside;
#endif
    // clang-format on
}

void TestSettingsFile::settingsPath()
{
    QFETCH(QString, folder);
    QFETCH(Lock, lock);
    QFETCH(Beside, beside);
    QFETCH(Place, expected);
    const QString exe = m_dir->filePath(u"exe"_s);
    const QString file = besideFile(exe);
    QVERIFY(QDir().mkdir(exe));
    if (beside == Beside::Link)
        QVERIFY(QFile::link(m_dir->filePath(u"missing.ini"_s), file));
    else if (beside != Beside::Nothing)
        putFile(file, "[Color]\n");
    std::optional<TemporaryPermissions> readOnlyFile;
    if (beside == Beside::ReadOnlyFile)
        readOnlyFile.emplace(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    std::optional<ReadOnlyFolder> immutable;
    std::optional<TemporaryPermissions> readOnly;
    if (lock == Lock::Immutable) {
        immutable.emplace(exe);
        if (!immutable->isActive())
            QSKIP("running as root on a file system without the immutable flag");
    } else if (lock == Lock::Mode) {
        readOnly.emplace(exe,
                         QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                             | QFile::ReadOther | QFile::ExeOther);
        QVERIFY(readOnly->isActive());
    }
    // The program names its folder in the system's own form.
    QCOMPARE(SettingsFile::settingsPath(QDir::toNativeSeparators(m_dir->filePath(folder))),
             expected == Place::Beside ? file : perUserFile());
    // Asking, even where that means trying to make a file, leaves nothing new in the folder.
    const QStringList left = QDir(exe).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                 | QDir::Hidden | QDir::System);
    QCOMPARE(left, beside == Beside::Nothing ? QStringList() : QStringList {u"Dapplewick.ini"_s});
}

#ifdef Q_OS_UNIX
void TestSettingsFile::installFolderKeepsSettingsPerUser_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("the configured prefix's") << QString::fromUtf8(DAPPLEWICK_INSTALL_BINDIR);
    QTest::newRow("the package's") << QString::fromUtf8(DAPPLEWICK_PACKAGE_BINDIR);
}

void TestSettingsFile::installFolderKeepsSettingsPerUser()
{
    QFETCH(QString, folder);
    if (!QFileInfo(folder).isDir())
        QSKIP("no such folder on this machine");
    // Whether or not the folder is writable for whoever runs the tests, root included.
    QCOMPARE(SettingsFile::settingsPath(folder), perUserFile());
}

void TestSettingsFile::installedLayoutKeepsSettingsPerUser_data()
{
    QTest::addColumn<QStringList>("files"); // below the prefix
    QTest::addColumn<Place>("expected");
    const QString desktop = u"share/applications/dapplewick.desktop"_s;
    const QString readme = u"share/doc/dapplewick/readme.txt"_s;
    QTest::newRow("laid out as installed") << QStringList {desktop, readme} << Place::Config;
    // An earlier version kept the settings beside such a copy: they go on being used.
    QTest::newRow("an earlier version's file beside it")
        << QStringList {desktop, readme, u"bin/Dapplewick.ini"_s} << Place::Beside;
    // A copy of one's own beside other files is portable.
    QTest::newRow("desktop entry alone") << QStringList {desktop} << Place::Beside;
    QTest::newRow("readme alone") << QStringList {readme} << Place::Beside;
}

void TestSettingsFile::installedLayoutKeepsSettingsPerUser()
{
    QFETCH(QStringList, files);
    QFETCH(Place, expected);
    // Any prefix, writable by whoever runs the tests.
    const QDir prefix(m_dir->filePath(u"prefix"_s));
    QVERIFY(prefix.mkpath(u"bin"_s));
    for (const QString &file : files) {
        QVERIFY(prefix.mkpath(QFileInfo(file).path()));
        putFile(prefix.filePath(file), "[Color]\n");
    }
    const QString bin = prefix.filePath(u"bin"_s);
    QCOMPARE(SettingsFile::settingsPath(bin),
             expected == Place::Beside ? besideFile(bin) : perUserFile());
}
#endif

void TestSettingsFile::fallbackFolderCreatedOnWrite()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(QDir(config).removeRecursively());
    const QString fallback
        = SettingsFile::settingsPath(QDir::toNativeSeparators(m_dir->filePath(u"gone"_s)));
    QCOMPARE(fallback, perUserFile());
    QVERIFY(SettingsFile::WriteSettings(fallback, StoredSettings {}));
    QCOMPARE(fileText(fallback), DefaultFile);
}

void TestSettingsFile::noRegularFile_data()
{
    QTest::addColumn<NotRegular>("kind");
    QTest::newRow("folder") << NotRegular::Folder;
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << NotRegular::Fifo;
    QTest::newRow("device") << NotRegular::Device;
    QTest::newRow("link to /dev/zero") << NotRegular::ZeroLink;
    QTest::newRow("link to a FIFO") << NotRegular::FifoLink;
#endif
}

void TestSettingsFile::noRegularFile()
{
    QFETCH(NotRegular, kind);
#ifdef Q_OS_UNIX
    const QString fifo = m_dir->filePath(u"fifo"_s);
#endif
    FileIdentity::Type type = FileIdentity::Link;
    switch (kind) {
    case NotRegular::Folder:
        QVERIFY(QDir().mkdir(path()));
        type = FileIdentity::Folder;
        break;
#ifdef Q_OS_UNIX
    case NotRegular::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0644), 0);
        type = FileIdentity::Fifo;
        break;
    case NotRegular::Device:
        if (::mknod(QFile::encodeName(path()).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("no permission to make a device node");
        type = FileIdentity::Device;
        break;
    case NotRegular::ZeroLink: {
        // Root could replace a device by mistake: it gets a zero device of its own.
        const QString zero = m_dir->filePath(u"zero"_s);
        const bool own
            = ::mknod(QFile::encodeName(zero).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        if (!own && ::geteuid() == 0)
            QSKIP("no device node of the test's own");
        QVERIFY(QFile::link(own ? zero : u"/dev/zero"_s, path()));
        break;
    }
    case NotRegular::FifoLink:
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        QVERIFY(QFile::link(fifo, path()));
        break;
#endif
    }
    const QStringList before = entriesOf(m_dir->path());

    // A start that waited on a FIFO or read a device would not end: each runs in a child.
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> loaded = runChild({u"--child-load"_s, path()}, 5000);
    QVERIFY2(loaded, "the load did not end");
    QCOMPARE(*loaded, describe(StoredSettings {}).toUtf8());
    const std::optional<QByteArray> saved = runChild({u"--child-save"_s, path(), u"1"_s}, 5000);
    QVERIFY2(saved, "the save did not end");
    QCOMPARE(*saved, "refused"_ba);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(u"%1 ms"_s.arg(timer.elapsed())));

    QCOMPARE(identityOf(path()).type, type);
    QCOMPARE(entriesOf(m_dir->path()), before);
#ifdef Q_OS_UNIX
    if (kind == NotRegular::FifoLink)
        QCOMPARE(identityOf(fifo).type, FileIdentity::Fifo);
#endif
}

void TestSettingsFile::fileSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("isSettings");
    QTest::newRow("64 MiB is read and written") << SettingsFile::MaxFileSize << true;
    QTest::newRow("65 MiB is no settings file") << SettingsFile::MaxFileSize + (1 << 20) << false;
}

void TestSettingsFile::fileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, isSettings);
    {
        // Sparse: the settings, then zeros to the size.
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[Color]\nRed=1\n;") > 0);
        QVERIFY(file.resize(size));
        // An hour back, so that a write now shows in the time whatever the file system's grain.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(path()).lastModified();
    QVERIFY(modified < QDateTime::currentDateTime().addSecs(-1800));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SettingsFile::load(path()).red, isSettings ? 1 : 255);
    QCOMPARE(SettingsFile::WriteSettings(path(), variant(2)), isSettings);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(u"%1 ms"_s.arg(timer.elapsed())));

    const QFileInfo after(path());
    if (isSettings) {
        // Not loaded: with the keys it gained it is above the limit now.
        QVERIFY(fileText(path()).startsWith("[Color]\nRed=2\nGreen=4\nBlue=6\n;"));
    } else {
        QCOMPARE(after.size(), size);
        QCOMPARE(after.lastModified(), modified);
    }
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}

#ifdef Q_OS_UNIX
void TestSettingsFile::linkWrittenThrough_data()
{
    QTest::addColumn<QString>("target"); // below the test's folder
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("chained");
    QTest::newRow("link to a file elsewhere") << u"other/real.ini"_s << true << false;
    QTest::newRow("link to a missing file") << u"other/real.ini"_s << false << false;
    QTest::newRow("link to a link") << u"other/real.ini"_s << true << true;
}

void TestSettingsFile::linkWrittenThrough()
{
    QFETCH(QString, target);
    QFETCH(bool, exists);
    QFETCH(bool, chained);
    QVERIFY(QDir(m_dir->path()).mkdir(u"other"_s));
    const QString real = m_dir->filePath(target);
    if (exists)
        putFile(real, "[Color]\nRed=1\n");
    const QString middle = m_dir->filePath(u"other/middle.ini"_s);
    if (chained)
        QVERIFY(QFile::link(real, middle));
    // Relative, as a user would make it.
    QVERIFY(QFile::link(chained ? u"other/middle.ini"_s : target, path()));

    QCOMPARE(SettingsFile::load(path()).red, exists ? 1 : 255);
    QCOMPARE(QFileInfo::exists(real), exists); // reading creates nothing
    QVERIFY(SettingsFile::WriteSettings(path(), StoredSettings {}));
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(QFileInfo(path()).symLinkTarget(), chained ? middle : real);
    if (chained)
        QVERIFY(QFileInfo(middle).isSymLink());
    QCOMPARE(fileText(real),
             exists ? savedInto("[Color]\nRed=1\n", StoredSettings {}) : DefaultFile);
    QCOMPARE(entriesOf(m_dir->path()), (QStringList {u"Dapplewick.ini"_s, u"other"_s}));
    // The lock was beside the file written, and is gone.
    QCOMPARE(
        entriesOf(m_dir->filePath(u"other"_s)),
        (chained ? QStringList {u"middle.ini"_s, u"real.ini"_s} : QStringList {u"real.ini"_s}));
}

void TestSettingsFile::folderHeldOpenFollowsRelativeLink()
{
    // A folder named in Latin-1, held open and named through its descriptor as the program
    // does with its own; its file a relative link out of it, resolved from the folder itself.
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/caf\xe9";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // QTemporaryDir cannot remove a name that is no text.
    const auto removeFolder = qScopeGuard([&] {
        ::unlink((folder + "/Dapplewick.ini").constData());
        ::rmdir(folder.constData());
    });
    QVERIFY(QDir(m_dir->path()).mkdir(u"other"_s));
    const QString real = m_dir->filePath(u"other/real.ini"_s);
    putFile(real, "[Color]\nRed=1\n");
    QCOMPARE(::symlink("../other/real.ini", (folder + "/Dapplewick.ini").constData()), 0);
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const QString held = u"/proc/self/fd/%1/Dapplewick.ini"_s.arg(fd);

    QCOMPARE(SettingsFile::load(held).red, 1);
    QVERIFY(SettingsFile::WriteSettings(held, variant(2)));
    ::close(fd);
    QCOMPARE(describe(SettingsFile::load(real)), describe(variant(2)));
    struct stat status = {};
    QCOMPARE(::lstat((folder + "/Dapplewick.ini").constData(), &status), 0);
    QVERIFY(S_ISLNK(status.st_mode));
    QCOMPARE(entriesOf(m_dir->filePath(u"other"_s)), QStringList {u"real.ini"_s});
}
#endif

void TestSettingsFile::readOnlyNotWritten_data()
{
    QTest::addColumn<bool>("folder"); // its folder is read-only too
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only file in a read-only folder") << true;
}

void TestSettingsFile::readOnlyNotWritten()
{
    QFETCH(bool, folder);
    const QByteArray before = "[Color]\r\nRed=1\r\n"_ba;
    putFile(path(), before);
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Root could write either; the owner's permission is what counts: it stands for the
    // read-only flag.
    TemporaryPermissions locked(path(), readOnly);
    QVERIFY(locked.isActive());
    std::optional<TemporaryPermissions> lockedFolder;
    if (folder) {
        lockedFolder.emplace(m_dir->path(), readOnly | QFile::ExeOwner);
        QVERIFY(lockedFolder->isActive());
    }

    QCOMPARE(SettingsFile::load(path()).red, 1);
    QVERIFY(!SettingsFile::WriteSettings(path(), variant(2)));
    QCOMPARE(fileText(path()), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}

#ifdef Q_OS_UNIX
void TestSettingsFile::ownerGroupAndModeKept()
{
    putFile(path(), "[Color]\nRed=1\n");
    const QByteArray native = QFile::encodeName(path());
    QCOMPARE(::chmod(native.constData(), 0604), 0);
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t Nobody = 65534;
    if (asRoot)
        QCOMPARE(::chown(native.constData(), Nobody, Nobody), 0);

    QVERIFY(SettingsFile::WriteSettings(path(), variant(2)));
    struct stat status = {};
    QCOMPARE(::stat(native.constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0604));
    if (asRoot) {
        QCOMPARE(status.st_uid, Nobody);
        QCOMPARE(status.st_gid, gid_t(Nobody));
    }
    QCOMPARE(SettingsFile::load(path()).red, 2);
}

void TestSettingsFile::failedWriteReportedAndFileKept()
{
    // A full disk, as far as this process can tell: writes past the limit fail (with
    // SIGXFSZ ignored, as the program does).
    const QByteArray before = foreignFile(40);
    putFile(path(), before);
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(before.size() / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = SettingsFile::WriteSettings(path(), variant(2));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QCOMPARE(fileText(path()), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}
#endif

#ifdef Q_OS_WIN
void TestSettingsFile::attributesKept()
{
    // A file its user has hidden stays hidden; whether it is marked for backup is the
    // system's business.
    putFile(path(), "[Color]\nRed=1\n");
    const std::wstring native = QDir::toNativeSeparators(path()).toStdWString();
    const auto attributes = [&] {
        return GetFileAttributesW(native.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE);
    };
    QVERIFY(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_HIDDEN));
    QCOMPARE(attributes(), DWORD(FILE_ATTRIBUTE_HIDDEN));

    QVERIFY(SettingsFile::WriteSettings(path(), variant(2)));
    QCOMPARE(attributes(), DWORD(FILE_ATTRIBUTE_HIDDEN));
    QCOMPARE(SettingsFile::load(path()).red, 2);
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}
#endif

void TestSettingsFile::onlyOwnLeftoversRemoved()
{
    putFile(path(), "[Color]\nRed=1\n");
    const QString own = u"Dapplewick.ini.dapplewick-save."_s;
    // A person's names, and the names earlier versions' saves used (six letters): nothing
    // tells those from a person's.
    QStringList kept {u"Dapplewick.ini.backup"_s,
                      u"Dapplewick.ini.latest"_s,
                      u"Dapplewick.ini.AbCdEf"_s,
                      u"Dapplewick.ini.lock.AbCdEf"_s,
                      own + u"0123456789abcde"_s,
                      own + u"0123456789ABCDEF"_s,
                      u"Other.ini.dapplewick-save.0123456789abcdef"_s};
#ifdef Q_OS_UNIX
    // Where names differ by their letters' case.
    kept << u"Dapplewick.ini.BACKUP"_s;
#endif
    for (const QString &name : kept)
        putFile(m_dir->filePath(name), "mine");
    // Named like ours but no regular file: a folder, a link to a leftover.
    QVERIFY(QDir(m_dir->path()).mkdir(own + u"00000000000000bb"_s));
    kept << own + u"00000000000000bb"_s;
#ifdef Q_OS_UNIX
    const QString left = own + u"00000000000000aa"_s;
    putFile(m_dir->filePath(left), "x");
    QVERIFY(QFile::link(m_dir->filePath(left), m_dir->filePath(own + u"00000000000000cc"_s)));
    kept << own + u"00000000000000cc"_s;
    // Another user's, when root can make one.
    if (::geteuid() == 0) {
        const QString other = m_dir->filePath(own + u"00000000000000dd"_s);
        putFile(other, "x");
        QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
        kept << own + u"00000000000000dd"_s;
    }
#endif
    // One a live save holds.
    const QString held = own + u"00000000000000ee"_s;
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {u"--child-hold"_s, m_dir->filePath(held)});
    QVERIFY(holder.waitForReadyRead(10000));
    kept << held;

    QVERIFY(SettingsFile::WriteSettings(path(), variant(2)));
    holder.kill();
    holder.waitForFinished();

    QStringList expected = kept;
    expected << u"Dapplewick.ini"_s;
    expected.sort();
    QCOMPARE(entriesOf(m_dir->path()), expected);
    for (const QString &name : {u"Dapplewick.ini.backup"_s, u"Dapplewick.ini.AbCdEf"_s})
        QCOMPARE(fileText(m_dir->filePath(name)), "mine"_ba);
    QCOMPARE(SettingsFile::load(path()).red, 2);

    // Once its holder is gone, the leftover goes at the next save.
    QVERIFY(SettingsFile::WriteSettings(path(), variant(3)));
    QVERIFY(!QFile::exists(m_dir->filePath(held)));
}

void TestSettingsFile::heldLockDelaysSave_data()
{
    QTest::addColumn<QString>("mode"); // the child mode that holds the lock
    QTest::newRow("this version's lock") << u"--child-lock-until-cue"_s;
#ifdef Q_OS_UNIX
    // Earlier versions ran on Linux only.
    QTest::newRow("an earlier version's lock") << u"--child-earlier-lock-until-cue"_s;
#endif
}

void TestSettingsFile::heldLockDelaysSave()
{
    QFETCH(QString, mode);
    putFile(path(), foreignFile(10));
    const QByteArray before = fileText(path());
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {mode, path()});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), "locked"_ba);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--child-save"_s, path(), u"2"_s});
    QVERIFY(child.waitForStarted());
    // Longer than the wait earlier versions gave a holder: a copy still saving on a slow
    // disk is waited for.
    QVERIFY(!child.waitForFinished(4000));
    QCOMPARE(fileText(path()), before); // waiting for the lock
    holder.write("\n");
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), "saved"_ba);
    QCOMPARE(fileText(path()), savedInto(before, variant(2)));
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}

void TestSettingsFile::staleLockTakenOver_data()
{
    QTest::addColumn<QString>("mode"); // the child mode that holds the lock until killed
    QTest::newRow("this version's lock") << u"--child-lock-forever"_s;
#ifdef Q_OS_UNIX
    QTest::newRow("an earlier version's lock") << u"--child-earlier-lock-forever"_s;
#endif
}

void TestSettingsFile::staleLockTakenOver()
{
    QFETCH(QString, mode);
    putFile(path(), "[Color]\nRed=1\n");
    const QString lock = path() + u".lock"_s;
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {mode, path()});
    QVERIFY(holder.waitForReadyRead(10000));
    holder.kill();
    QVERIFY(holder.waitForFinished());
#ifdef Q_OS_WIN
    // The lock goes with its holder's last handle, however the holder ends; the system's
    // own end (a power cut) leaves it as it was written.
    QVERIFY(!QFile::exists(lock));
    putFile(lock, "Dapplewick save lock\nhost=" + computerName() + "\npid=1\r\n");
#endif
    QVERIFY(QFile::exists(lock));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(SettingsFile::WriteSettings(path(), variant(2)));
    // Far below the wait for a lock held by a running copy.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(u"%1 ms"_s.arg(timer.elapsed())));
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
    QCOMPARE(SettingsFile::load(path()).red, 2);
}

void TestSettingsFile::foreignLockLeftAlone_data()
{
    QTest::addColumn<ForeignLock>("kind");
    QTest::newRow("a file of the user's") << ForeignLock::UserFile;
    QTest::newRow("an empty file") << ForeignLock::Empty;
    QTest::newRow("an earlier version's lock of another host") << ForeignLock::OldFormat;
    QTest::newRow("a folder") << ForeignLock::Folder;
    QTest::newRow("another host's lock") << ForeignLock::OtherHost;
#ifdef Q_OS_UNIX
    QTest::newRow("a dangling link") << ForeignLock::DanglingLink;
    QTest::newRow("another user's lock") << ForeignLock::OtherUser;
    QTest::newRow("an immutable lock") << ForeignLock::Immutable;
#endif
}

void TestSettingsFile::foreignLockLeftAlone()
{
    QFETCH(ForeignLock, kind);
    putFile(path(), "[Color]\nRed=1\n");
    const QString lock = path() + u".lock"_s;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(lock);
    // A lock of ours, its holder gone: only its host, owner or flag stands in the way.
    const auto leaveLock = [&] {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {u"--child-lock-forever"_s, path()});
        QVERIFY(holder.waitForReadyRead(10000));
        holder.kill();
        QVERIFY(holder.waitForFinished());
    };
#endif
    switch (kind) {
    case ForeignLock::UserFile:
        putFile(lock, "mine\n");
        break;
    case ForeignLock::Empty:
        putFile(lock, "");
        break;
    case ForeignLock::OldFormat:
        putFile(lock, "12345\ndapplewick\nelsewhere.invalid\n\n\n");
        break;
    case ForeignLock::Folder:
        QVERIFY(QDir().mkdir(lock));
        break;
    case ForeignLock::OtherHost:
        putFile(lock, "Dapplewick save lock\nhost=elsewhere.invalid\npid=1\n");
        break;
#ifdef Q_OS_UNIX
    case ForeignLock::DanglingLink:
        QVERIFY(QFile::link(m_dir->filePath(u"missing"_s), lock));
        break;
    case ForeignLock::OtherUser:
        if (::geteuid() != 0)
            QSKIP("only root can give a lock to another user");
        leaveLock();
        QCOMPARE(::lchown(native.constData(), 65534, 65534), 0);
        break;
    case ForeignLock::Immutable:
        leaveLock();
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, lock}) != 0)
            QSKIP("the file system has no immutable flag here, or this user may not set it");
        break;
#endif
    }
    const FileIdentity before = identityOf(lock);
    QVERIFY(before.type != FileIdentity::None);
    const QByteArray text = fileText(lock);

    QElapsedTimer timer;
    timer.start();
    const bool written = SettingsFile::WriteSettings(path(), variant(2));
    const qint64 elapsed = timer.elapsed();
#ifdef Q_OS_UNIX
    if (kind == ForeignLock::Immutable)
        QProcess::execute(u"chattr"_s, {u"-i"_s, lock});
#endif
    QVERIFY(written);
    // Seen at once: no wait for a lock that no copy of ours will ever release.
    QVERIFY2(elapsed < 1000, qPrintable(u"%1 ms"_s.arg(elapsed)));
    QCOMPARE(identityOf(lock), before);
    QCOMPARE(fileText(lock), text);
    QCOMPARE(entriesOf(m_dir->path()),
             (QStringList {u"Dapplewick.ini"_s, u"Dapplewick.ini.lock"_s}));
    QCOMPARE(SettingsFile::load(path()).red, 2);
}

void TestSettingsFile::killedSavesLeaveWholeFile()
{
    const QByteArray before = foreignFile(12000); // about 1 MB
    const QByteArray first = savedInto(before, variant(1));
    const QByteArray second = savedInto(before, variant(2));
    putFile(path(), before);

    // The child saves the two alternately until it is killed, at a random moment of a save
    // nearly every time; it may hold the lock then, which the next one takes over.
    for (int round = 0; round < 20; ++round) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), {u"--child-save-forever"_s, path()});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        const qint64 firstSave = timer.elapsed();
        QThread::usleep(QRandomGenerator::global()->bounded(30000u));
        child.kill();
        QVERIFY(child.waitForFinished());

        const QByteArray text = fileText(path());
        QVERIFY2(text == first || text == second || (round == 0 && text == before),
                 qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(text.size())));
        const QString values = describe(SettingsFile::load(path()));
        QVERIFY(values == describe(variant(1)) || values == describe(variant(2)));
        // Far below the wait for a lock held by a running copy.
        QVERIFY2(firstSave < 2500,
                 qPrintable(u"round %1: first save after %2 ms"_s.arg(round).arg(firstSave)));
    }
    QVERIFY(SettingsFile::WriteSettings(path(), variant(1)));
    QCOMPARE(fileText(path()), first);
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}

void TestSettingsFile::simultaneousSavesKeepOneWhole()
{
    const QByteArray before = foreignFile(4000);
    const QByteArray first = savedInto(before, variant(1));
    const QByteArray second = savedInto(before, variant(2));
    putFile(path(), before);

    for (int round = 0; round < 20; ++round) {
        // Both children start, then save on cue.
        std::array<QProcess, 2> children;
        for (std::size_t n = 0; n < children.size(); ++n) {
            children[n].start(QCoreApplication::applicationFilePath(),
                              {u"--child-save-on-cue"_s, path(), QString::number(n + 1)});
            QVERIFY(children[n].waitForStarted());
        }
        for (QProcess &child : children) {
            QVERIFY(child.waitForReadyRead(10000));
            QCOMPARE(child.readLine().trimmed(), "ready"_ba);
        }
        // A different head start each round, so that the saves overlap at other moments.
        const std::size_t leader = static_cast<std::size_t>(round % 2);
        children[leader].write("\n");
        children[leader].waitForBytesWritten();
        QThread::usleep(QRandomGenerator::global()->bounded(20000u));
        children[1 - leader].write("\n");
        for (QProcess &child : children) {
            QVERIFY(child.waitForFinished(15000));
            QCOMPARE(child.readAllStandardOutput().trimmed(), "saved"_ba);
        }
        const QByteArray text = fileText(path());
        QVERIFY2(text == first || text == second,
                 qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(text.size())));
    }
    QCOMPARE(entriesOf(m_dir->path()), QStringList {u"Dapplewick.ini"_s});
}

namespace {

// The child modes: a load or a save in a process of its own, so that the test can bound
// its time, kill it or race it against another.
int runChildMode(const QByteArray &mode, const QString &path, int n)
{
    const auto save = [&](int which) {
        return SettingsFile::WriteSettings(path, variant(which)) ? "saved" : "refused";
    };
    if (mode == "--child-load") {
        std::puts(qPrintable(describe(SettingsFile::load(path))));
    } else if (mode == "--child-save") {
        std::puts(save(n));
    } else if (mode == "--child-save-on-cue") {
        std::puts("ready");
        std::fflush(stdout);
        char cue[8];
        if (!std::fgets(cue, sizeof cue, stdin))
            return 1;
        std::puts(save(n));
    } else if (mode == "--child-lock-forever" || mode == "--child-lock-until-cue") {
        const SaveLock lock(QFile::encodeName(path), 0);
        if (!lock.isHeld())
            return 1;
        std::puts("locked");
        std::fflush(stdout);
        char cue[8];
        if (mode == "--child-lock-until-cue")
            return std::fgets(cue, sizeof cue, stdin) ? 0 : 1;
        for (;;)
            QThread::sleep(1000);
    } else if (mode == "--child-earlier-lock-forever" || mode == "--child-earlier-lock-until-cue") {
        // The lock earlier versions took.
        QLockFile lock(path + u".lock"_s);
        if (!lock.tryLock(0))
            return 1;
        std::puts("locked");
        std::fflush(stdout);
        char cue[8];
        if (mode == "--child-earlier-lock-until-cue")
            return std::fgets(cue, sizeof cue, stdin) ? 0 : 1;
        for (;;)
            QThread::sleep(1000);
    } else if (mode == "--child-hold") {
        // A temporary file as a save holds it while it writes.
#ifdef Q_OS_WIN
        // Shared with nobody.
        if (CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE | DELETE, 0,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
            == INVALID_HANDLE_VALUE)
            return 1;
#else
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 1;
#endif
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1000);
    } else if (mode == "--child-save-forever") {
        for (int which = 1;; which = 3 - which) {
            save(which);
            std::puts("saved");
            std::fflush(stdout);
        }
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrncmp(argv[1], "--child-", 8) == 0) {
        QCoreApplication app(argc, argv);
        return runChildMode(argv[1], QString::fromLocal8Bit(argv[2]),
                            argc > 3 ? std::atoi(argv[3]) : 1);
    }
    QCoreApplication app(argc, argv);
    TestSettingsFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfile.moc"
