#include "settings/settingsfile.h"

#include "colour/recordlist.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

const QByteArray DefaultFile = "[Window]\nTop=0\nLeft=0\n[Color]\nRed=255\nGreen=255\nBlue=255\n"
                               "[View]\nWindowFront=1\n[Copy]\nAutoCopy=1\n[Record]\n"
                               "PicRecord1= 16777215\nPicRecord2= 16777215\nPicRecord3= 16777215\n"
                               "PicRecord4= 16777215\nPicRecord5= 16777215\nPicRecord6= 16777215\n"
                               "PicRecord7= 16777215\nPicRecord8= 16777215\nPicRecord9= 16777215\n"
                               "PicRecord10= 16777215\n"_ba;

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
    void historyTooltipFollowsStoredColour_data();
    void historyTooltipFollowsStoredColour();
    void writeNewFile();
    void writeValueTexts_data();
    void writeValueTexts();
    void writeKeepsForeignFile();
    void writeThenLoadRoundTrips();
    void writeIntoUnwritableFolderKeepsFile();
    void settingsPath_data();
    void settingsPath();
    void fallbackFolderCreatedOnWrite();

private:
    QString path() const { return m_dir->filePath(u"Dapplewick.ini"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsFile::initTestCase()
{
    QCoreApplication::setApplicationName(u"Dapplewick"_s);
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
    QCOMPARE(values.top, -1.0);
    QCOMPARE(values.left, -1.0);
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
    SettingsFile::WriteSettings(path(), values);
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
    QTest::newRow("fraction of a twip")
        << with([](StoredSettings &s) { s.left = 1234.5; }) << "Left=1234.5\n"_ba;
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
    QVERIFY2(text.contains(line), text.constData());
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

void TestSettingsFile::writeIntoUnwritableFolderKeepsFile()
{
    putFile(path(), "[Color]\nRed=1\n");
    {
        ReadOnlyFolder locked(m_dir->path());
        if (!locked.isActive())
            QSKIP("running as root on a file system without the immutable flag");
        SettingsFile::WriteSettings(path(), StoredSettings {});
    }
    QCOMPARE(fileText(path()), "[Color]\nRed=1\n"_ba);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {u"Dapplewick.ini"_s});
}

void TestSettingsFile::settingsPath_data()
{
    const QString config = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    QTest::addColumn<QString>("folder"); // below the test's folder
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("expected"); // "<dir>" is the test's folder
    QTest::newRow("writable folder") << u"exe"_s << false << false << u"<dir>/exe/Dapplewick.ini"_s;
    QTest::newRow("trailing separator")
        << u"exe/"_s << false << false << u"<dir>/exe/Dapplewick.ini"_s;
    QTest::newRow("locked folder with file")
        << u"exe"_s << true << true << u"<dir>/exe/Dapplewick.ini"_s;
    QTest::newRow("locked folder without file")
        << u"exe"_s << true << false << config + u"/Dapplewick.ini"_s;
    QTest::newRow("missing folder") << u"gone"_s << false << false << config + u"/Dapplewick.ini"_s;
}

void TestSettingsFile::settingsPath()
{
    QFETCH(QString, folder);
    QFETCH(bool, locked);
    QFETCH(bool, withFile);
    QFETCH(QString, expected);
    const QString exe = m_dir->filePath(u"exe"_s);
    QVERIFY(QDir().mkdir(exe));
    if (withFile)
        putFile(exe + u"/Dapplewick.ini"_s, "[Color]\n");
    expected.replace(u"<dir>"_s, m_dir->path());

    std::optional<ReadOnlyFolder> lock;
    if (locked) {
        lock.emplace(exe);
        if (!lock->isActive())
            QSKIP("running as root on a file system without the immutable flag");
    }
    QCOMPARE(SettingsFile::settingsPath(m_dir->filePath(folder)), expected);
}

void TestSettingsFile::fallbackFolderCreatedOnWrite()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(QDir(config).removeRecursively());
    const QString fallback = SettingsFile::settingsPath(m_dir->filePath(u"gone"_s));
    QCOMPARE(fallback, QDir::toNativeSeparators(config) + u"/Dapplewick.ini"_s);
    SettingsFile::WriteSettings(fallback, StoredSettings {});
    QCOMPARE(fileText(fallback), DefaultFile);
}

QTEST_GUILESS_MAIN(TestSettingsFile)

#include "tst_settingsfile.moc"
