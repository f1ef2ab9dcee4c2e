/*
 * Checks reading, writing and listing through clsIniFile against real files on disk. Each case
 * gets a temporary folder of its own; iniWith puts the input there and hands back an object set to
 * that file and a section, and the writing cases compare the resulting file byte for byte. The
 * rows pin down what a call leaves alone as well as what it gives: a failed write leaves no file
 * behind, and a listing that finds nothing leaves the caller's array as it was.
 */
#include "settings/clsinifile.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestClsIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void newObjectIsEmpty();
    void getLong_data();
    void getLong();
    void getString_data();
    void getString();
    void getInteger_data();
    void getInteger();
    void setStringCreatesFile();
    void setStringKeepsForeignFile();
    void setStringNullDeletesKey();
    void setStringFails_data();
    void setStringFails();
    void enumerations_data();
    void enumerations();

private:
    // The object reads the file only when asked, so a case may still change its name or section. A
    // null text makes putFile write nothing, and the path then names a file that does not exist.
    clsIniFile iniWith(const QByteArray &text, const QString &section = u"A"_s)
    {
        putFile(path(), text);
        clsIniFile ini;
        ini.setPFileName(path());
        ini.setPSection(section);
        return ini;
    }
    QString path() const { return m_dir->filePath(u"test.ini"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestClsIniFile::init()
{
    // QtTest calls init before each test function and each data row. Replacing the old
    // QTemporaryDir deletes its folder, so no row sees a file written by the one before. path()
    // needs m_dir to be set here first.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestClsIniFile::newObjectIsEmpty()
{
    clsIniFile ini;
    // QCOMPARE takes a null and an empty QString as equal, so this asks for emptiness, not
    // nullness.
    QCOMPARE(ini.pFileName(), QString());
    QCOMPARE(ini.pSection(), QString());
    ini.setPFileName(u"x.ini"_s);
    ini.setPSection(u"S"_s);
    QCOMPARE(ini.pFileName(), u"x.ini"_s);
    QCOMPARE(ini.pSection(), u"S"_s);
}

void TestClsIniFile::getLong_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing key, default -1") << "[A]\n"_ba << -1 << -1;
    QTest::newRow("missing section, default -1") << "[B]\nk=5\n"_ba << -1 << -1;
    QTest::newRow("blank before digits") << "[A]\nk= 16777215\n"_ba << 0 << 16777215;
    // The default is 0 here, so that a -1 can only have come from the file and not from a
    // fallback.
    QTest::newRow("stored -1 is -1") << "[A]\nk=-1\n"_ba << 0 << -1;
    // The lookup asks for section A and key k, so it has to ignore letter case. 40000 is above the
    // 16-bit limit that makes mGetInteger give no number, and must pass here.
    QTest::newRow("CRLF, mixed case") << "[a]\r\nK = 40000\r\n"_ba << 0 << 40000;
}

void TestClsIniFile::getLong()
{
    QFETCH(QByteArray, file);
    QFETCH(int, defaultValue);
    QFETCH(int, expected);
    QCOMPARE(iniWith(file).mGetLong(u"k"_s, defaultValue), expected);
}

void TestClsIniFile::getString_data()
{
    const QString japanese = u"日本語の値"_s;
    // 1 + 100 × 3 bytes: the 255-byte cut falls inside the 85th character.
    const QString longJapanese = u"a"_s + QString(100, QChar(0x65E5));
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("value") << "[A]\nk=v\n"_ba << u"d"_s << u"v"_s;
    // An empty value counts as a missing one: the caller cannot tell k= from no k at all.
    QTest::newRow("empty value gives default") << "[A]\nk=\n"_ba << u"d"_s << u"d"_s;
    QTest::newRow("empty value, no default") << "[A]\nk=\n"_ba << QString() << QString();
    QTest::newRow("missing key gives default") << "[A]\n"_ba << u"d"_s << u"d"_s;
    QTest::newRow("two-byte characters whole") << "[A]\nk=" + japanese.toUtf8() + "\n"
                                               << QString() << japanese;
    QTest::newRow("long value cut to 255 bytes") << "[A]\nk=" + QByteArray(300, 'x') + "\n"
                                                 << QString() << QString(255, u'x');
    // The a and 84 characters take 1 + 84 × 3 = 253 bytes. The two bytes left before the cut are
    // only part of the next character and must vanish, which leaves 85 characters in all.
    QTest::newRow("cut keeps whole characters") << "[A]\nk=" + longJapanese.toUtf8() + "\n"
                                                << QString() << longJapanese.first(85);
    QTest::newRow("non-ASCII default") << "[A]\n"_ba << u"既定"_s << u"既定"_s;
}

void TestClsIniFile::getString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);
    const clsIniFile ini = iniWith(file);
    // A null default stands for a call without the argument, so both ways of calling are covered
    // by the same rows.
    const QString value
        = defaultValue.isNull() ? ini.mGetString(u"k"_s) : ini.mGetString(u"k"_s, defaultValue);
    QCOMPARE(value, expected);
}

void TestClsIniFile::getInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("expected");
    QTest::newRow("255") << "255"_ba << true << 255;
    QTest::newRow("highest") << "32767"_ba << true << 32767;
    QTest::newRow("lowest") << "-32768"_ba << true << -32768;
    // Must give no number, rather than the -25536 that cutting 40000 to 16 bits would produce. The
    // expected column is not looked at when fits is false.
    QTest::newRow("40000 overflows") << "40000"_ba << false << 0;
    QTest::newRow("32768 overflows") << "32768"_ba << false << 0;
    QTest::newRow("-32769 overflows") << "-32769"_ba << false << 0;
    // The 32-bit read wraps first, as on Windows; what it gives then fits.
    QTest::newRow("2^32 + 255 wraps to 255") << "4294967551"_ba << true << 255;
    // The null value makes getInteger write a file without the key. The -5 has to match the
    // default which that function passes.
    QTest::newRow("missing gives default") << QByteArray() << true << -5;
}

void TestClsIniFile::getInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, fits);
    QFETCH(int, expected);
    const clsIniFile ini = iniWith(value.isNull() ? "[A]\n"_ba : "[A]\nk=" + value + "\n");
    const std::optional<qint16> number = ini.mGetInteger(u"k"_s, -5);
    QCOMPARE(number.has_value(), fits);
    if (fits)
        QCOMPARE(*number, expected);
}

void TestClsIniFile::setStringCreatesFile()
{
    clsIniFile ini;
    ini.setPFileName(path());
    ini.setPSection(u"Window"_s);
    QCOMPARE(ini.mSetString(u"Top"_s, u"0"_s), clsIniFile::True);
    ini.setPSection(u"色"_s);
    // Success is compared once with the named constant and once with the plain number -1, so both
    // have to hold.
    QCOMPARE(ini.mSetString(u"名前"_s, u" 値"_s), -1);
    // A new file has the system's line ending: CR LF on Windows.
    QByteArray expected = "[Window]\nTop=0\n[色]\n名前= 値\n"_ba;
#ifdef Q_OS_WIN
    expected.replace("\n", "\r\n");
#endif
    QCOMPARE(fileText(path()), expected);
    // The blank before the value is written to the file as given, but reading drops it, so such a
    // value does not come back unchanged.
    QCOMPARE(ini.mGetString(u"名前"_s), u"値"_s);
}

void TestClsIniFile::setStringKeepsForeignFile()
{
    // Written elsewhere: CRLF, other letter case, blanks, comments, a section of its own.
    const clsIniFile ini = iniWith("; written by hand\r\n[color]\r\nRED = 1 ; note\r\n"
                                   "Extra=keep\r\n\r\n[Mine]\r\nx=\"y\"\r\n"_ba,
                                   u"Color"_s);
    // Finds RED in [color] despite the other letter case. The key keeps its spelling and the blank
    // before the equals sign; everything after the sign is replaced, the trailing note included.
    QCOMPARE(ini.mSetString(u"Red"_s, u"0"_s), -1);
    // A new key goes after the section's last entry and before the blank line that sets off
    // [Mine], with the CR LF the file already uses.
    QCOMPARE(ini.mSetString(u"Green"_s, u"255"_s), -1);
    QCOMPARE(fileText(path()),
             "; written by hand\r\n[color]\r\nRED =0\r\nExtra=keep\r\n"
             "Green=255\r\n\r\n[Mine]\r\nx=\"y\"\r\n"_ba);
}

void TestClsIniFile::setStringNullDeletesKey()
{
    const clsIniFile ini = iniWith("[A]\nk=1\nj=2\n"_ba);
    // An empty value and a null one differ: the empty one keeps the key as j=, while the null one
    // in the next call removes the whole line.
    QCOMPARE(ini.mSetString(u"j"_s, u""_s), clsIniFile::True);
    QCOMPARE(ini.mSetString(u"k"_s, QString()), clsIniFile::True);
    QCOMPARE(fileText(path()), "[A]\nj=\n"_ba);
}

void TestClsIniFile::setStringFails_data()
{
    QTest::addColumn<bool>("lockedFolder");
    QTest::newRow("folder that cannot be written") << true;
    QTest::newRow("folder that is a file") << false;
}

void TestClsIniFile::setStringFails()
{
    QFETCH(bool, lockedFolder);
    clsIniFile ini;
    ini.setPSection(u"A"_s);
    if (lockedFolder) {
        // The lock lasts until the end of this block, so the folder is writable again when m_dir
        // comes to delete it.
        ReadOnlyFolder locked(m_dir->path());
        if (!locked.isActive())
            QSKIP("running as root on a file system without the immutable flag");
        ini.setPFileName(path());
        QCOMPARE(ini.mSetString(u"k"_s, u"v"_s), clsIniFile::False);
    } else {
        putFile(path(), "[A]\n");
        // The path runs through test.ini, which is a regular file, so nothing can be created below
        // it.
        ini.setPFileName(path() + u"/inner.ini"_s);
        QCOMPARE(ini.mSetString(u"k"_s, u"v"_s), 0);
    }
    QVERIFY(!QFile::exists(ini.pFileName()));
}

namespace {

// The array a listing fills: it holds more than most lists, so that a filled list is seen to
// replace it exactly, and an empty one to leave it.
const QStringList Untouched {u"old1"_s, u"old2"_s, u"old3"_s};

} // namespace

void TestClsIniFile::enumerations_data()
{
    const QStringList untouched = Untouched;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("names");
    QTest::addColumn<QStringList>("expected");
    // [window] repeats [Window] in other letters, so the name is listed once, in its first
    // spelling.
    QTest::newRow("section names")
        << "[Window]\nTop=1\n[色]\n[window]\n"_ba << true << QStringList {u"Window"_s, u"色"_s};
    QTest::newRow("no sections") << "k=1\n"_ba << true << untouched;
    QTest::newRow("missing file") << QByteArray() << true << untouched;
    // Entries come without the blanks around the equals sign and without comment lines, but keep
    // their quotes. The listing stops at the next section.
    QTest::newRow("entries") << "[A]\nx = 1\n;c\ny=\"2\"\n[B]\nz=3\n"_ba << false
                             << QStringList {u"x=1"_s, u"y=\"2\""_s};
    QTest::newRow("no entries") << "[A]\n[B]\nz=3\n"_ba << false << untouched;

    // More entries than the list's 32767 bytes hold: the list is cut two bytes short of them,
    // the last entry inside it, and ends there.
    QByteArray file = "[A]\n"_ba;
    QByteArray list;
    for (int n = 0; n < 400; ++n) {
        // Each entry is 5 + 1 + 94 = 100 bytes, or 101 with its NUL. 400 of them make 40400 bytes,
        // well over the limit.
        const QByteArray entry
            = "k" + QByteArray::number(n).rightJustified(4, '0') + '=' + QByteArray(94, 'x');
        file += entry + '\n';
        list += entry + '\0';
    }
    QStringList cut;
    // Of the 32765 bytes, 324 whole entries take 324 × 101 = 32724. The remaining 41 are the start
    // of entry k0324, so the split gives 325 items, the last one cut.
    for (const QByteArray &item : list.first(32767 - 2).split('\0'))
        cut << QString::fromLatin1(item);
    QVERIFY(cut.last().size() > 0 && cut.last().size() < 100); // cut inside an entry
    QTest::newRow("entries cut at the list's size") << file << false << cut;
}

void TestClsIniFile::enumerations()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, names);
    QFETCH(QStringList, expected);
    clsIniFile ini;
    if (!file.isNull())
        ini = iniWith(file);
    // Needed for the row with a null file, where iniWith was not called and the object has no name
    // yet.
    ini.setPFileName(path());
    ini.setPSection(u"A"_s);
    QStringList array = Untouched;
    const qint32 count = names ? ini.mEmnumSection(array) : ini.mEnumSectionString(array);
    QCOMPARE(array, expected);
    // An untouched array still holds three items though nothing was listed, so its count is 0 and
    // not its size. A row that expected exactly these three strings would be mistaken for an
    // untouched one.
    QCOMPARE(count, expected == Untouched ? 0 : expected.size());
}

QTEST_GUILESS_MAIN(TestClsIniFile)

#include "tst_clsinifile.moc"
