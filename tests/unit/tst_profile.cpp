/*
 * Checks reading and writing of INI files through the Profile functions, byte for byte, on real
 * files in a temporary folder that is made anew before every table row. Most tests follow one
 * path: a data function lists file texts and the results wanted, the test puts the text on disk,
 * calls Profile and compares the returned count, the buffer and the file left behind. The
 * executable also serves as its own child process: main() looks for two special arguments first,
 * and the tests for hanging and for being killed start it again with them. Null byte arrays carry
 * meaning throughout, as a file that does not exist or a name that was not given.
 */
#include "settings/privateprofile_p.h"
#include "settings/profilefile_p.h"

#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include <climits>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Being null and being empty are different here: an empty text makes an empty file. Comparing with
// == does not tell the two apart, so code that cares has to ask isNull().
const QByteArray NoFile; // a null text: the file is not created
// The same value as NoFile under a second name, so that a table row shows whether the file or an
// argument is missing. An empty name or value has to be written as an empty literal instead, since
// it asks for something else: an empty value keeps the key's line, a null one deletes it.
const QByteArray Null; // a null name or value: asks for a list or a deletion

// The two texts the saving child alternates between: large enough that a kill can land
// in the middle of writing one.
QByteArray killTestFile(char fill)
{
    // These bytes must be exactly what a save of 262144 fill characters leaves, as the test
    // compares whole files. The sections before and after the long value show a loss at either
    // end: a whole text is 28 + 262144 + 15 = 262187 bytes.
    QByteArray text = "[Keep]\nfirst=1\n[Save]\nvalue="_ba;
    text.append(QByteArray(256 * 1024, fill));
    text.append("\n[Tail]\nlast=1\n");
    return text;
}

// Child mode: save two alternating values until killed.
int saveForever(const QByteArray &path)
{
    // Has no way out but the kill from the parent. Switching the letter makes each save differ
    // from the one before, so there is a new text to write every time.
    for (bool first = true;; first = !first) {
        const QByteArray value(256 * 1024, first ? 'a' : 'b');
        Profile::WritePrivateProfileStringA("Save", "value", value, path);
        std::puts("saved");
        // Standard output is a pipe here and so is buffered in full. Without the flush the parent
        // would wait for its first "saved" until many saves had filled the buffer.
        std::fflush(stdout);
    }
}

// Child mode: one read and one write, their results on one line.
int readAndWrite(const QByteArray &path)
{
    char buffer[16];
    Profile::GetPrivateProfileStringA("A", "k", "dflt", buffer, sizeof buffer, path);
    // The read above has finished before this write starts, so buffer holds what the file gave
    // beforehand even if the write succeeds. For a refused file without readable text the line is
    // "dflt 0", which the parent compares as a whole.
    std::printf("%s %d\n", buffer, Profile::WritePrivateProfileStringA("A", "k", "new", path));
    return 0;
}

// What stands at the file's place instead of a file that may be written.
enum class Refused {
#ifdef Q_OS_UNIX
    // Opening a FIFO for reading normally blocks until some process opens it for writing. That is
    // why this case must not be read in the test process itself.
    Fifo,
#else
    DeviceName,
#endif
    Folder,
    // On POSIX, replacing a file by a rename needs write permission on the folder, not on the
    // file. The file's own mode would therefore not stop such a save, and the refusal wanted here
    // depends on the permission being respected.
    ReadOnlyFile,
    // Here neither way of saving is open: the file may not be written in place and the folder may
    // not take a new file beside it.
    ReadOnlyFileInReadOnlyFolder
};
#ifdef Q_OS_UNIX
// What keeps a folder from being written.
enum class FolderLock { Mode, Immutable };
#endif

} // namespace

// Qt Test runs the private slots in the order they are declared and takes the rows for a test from
// the slot of the same name ending in _data. Two tables do double duty: readString_data() also
// feeds the CR LF test and write_data() also feeds the batch test, so a new row in either must
// hold for both users.
class TestProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void readString_data();
    void readString();
    void readStringCrLf_data();
    void readStringCrLf();
    void readStringCutToBuffer_data();
    void readStringCutToBuffer();
    void readInt_data();
    void readInt();
    void write_data();
    void write();
    void writeRefusesLineBreakingNames_data();
    void writeRefusesLineBreakingNames();
    void writeThenReadGivesValue();
    void lists_data();
    void lists();
    void nullNamesList_data();
    void nullNamesList();
    void batchMatchesSequentialWrites_data();
    void batchMatchesSequentialWrites();

    void refusedFiles_data();
    void refusedFiles();
#ifdef Q_OS_UNIX
    // A folder its owner may not write and a file size limit: POSIX's own.
    void unwritableFolderWrittenInPlace_data();
    void unwritableFolderWrittenInPlace();
    void writeBeyondFileSizeLimitKeepsFile();
#endif
    void writeBelowAFileFails();
    void killDuringSaveLeavesWholeFile();

private:
    // Usable only once init() has run, since it asks the folder that init() makes. It gives a name
    // and creates nothing; the file is there only if the test or the code under test makes it.
    QString path() const
    {
        return m_dir->filePath(u"test.ini"_s);
    }
    // Replaced before each row; dropping the old object removes its folder with all that a test
    // left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and again before every row of a table, so no row
// sees the files of another. If the check fails, the test function it was meant for is not run.
void TestProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The expected text is what the reader gives after finding the section and key and trimming the
// value. "dflt" is the default the test passes, so it marks rows where nothing was found. The rows
// run a second time with CR LF line ends, so an expected value must not depend on the kind of line
// end.
void TestProfile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("missing file gives default") << NoFile << "A"_ba
                                                << "k"_ba
                                                << "dflt"_ba;
    QTest::newRow("missing section gives default") << "[B]\nk=1\n"_ba
                                                   << "A"_ba
                                                   << "k"_ba
                                                   << "dflt"_ba;
    QTest::newRow("missing key gives default") << "[A]\nj=1\n"_ba
                                               << "A"_ba
                                               << "k"_ba
                                               << "dflt"_ba;
    // A key that is there with nothing after the equals sign counts as found: the count is 0 and
    // the default stays unused. The integer reader treats the same line differently and gives its
    // default.
    QTest::newRow("empty value is empty, not default") << "[A]\nk=\n"_ba
                                                       << "A"_ba
                                                       << "k"_ba
                                                       << ""_ba;
    QTest::newRow("mixed case names") << "[wInDoW]\r\ntOp=5\r\n"_ba
                                      << "Window"_ba
                                      << "TOP"_ba
                                      << "5"_ba;
    // In UTF-8 the two cases of such a letter differ in bytes outside ASCII, so folding A to Z
    // alone would miss both names. The comparison has to work on characters.
    QTest::newRow("non-ASCII names ignore case") << "[ÄRGER]\nÖl=1\n"_ba
                                                 << "ärger"_ba
                                                 << "öL"_ba
                                                 << "1"_ba;
    QTest::newRow("blanks around names and value") << "[ Color ]\n \tRed\t =  12 \t\n"_ba
                                                   << "Color"_ba
                                                   << "Red"_ba
                                                   << "12"_ba;
    QTest::newRow("blanks around asked names") << "[A]\nk=1\n"_ba
                                               << " A "_ba
                                               << " k"_ba
                                               << "1"_ba;
    QTest::newRow("CRLF value has no CR") << "[A]\r\nk=v\r\n"_ba
                                          << "A"_ba
                                          << "k"_ba
                                          << "v"_ba;
    // Blanks are trimmed outside the quotes first, then one matching pair is taken off; blanks
    // within the pair belong to the value and stay.
    QTest::newRow("double quotes stripped") << "[A]\nk=\" a b \"\n"_ba
                                            << "A"_ba
                                            << "k"_ba
                                            << " a b "_ba;
    QTest::newRow("single quotes stripped") << "[A]\nk='x'\n"_ba
                                            << "A"_ba
                                            << "k"_ba
                                            << "x"_ba;
    QTest::newRow("unmatched quotes kept") << "[A]\nk=\"x'\n"_ba
                                           << "A"_ba
                                           << "k"_ba
                                           << "\"x'"_ba;
    // The single character is both the first and the last of the value, so a test that only
    // compares the two ends would take it for a pair. The value needs at least two characters
    // before quotes may be stripped.
    QTest::newRow("lone quote kept") << "[A]\nk=\"\n"_ba
                                     << "A"_ba
                                     << "k"_ba
                                     << "\""_ba;
    // The line is split at the first equals sign; later ones are part of the value.
    QTest::newRow("equals sign in value") << "[A]\nk=a=b\n"_ba
                                          << "A"_ba
                                          << "k"_ba
                                          << "a=b"_ba;
    QTest::newRow("first duplicate key wins") << "[A]\nk=1\nK=2\n"_ba
                                              << "A"_ba
                                              << "k"_ba
                                              << "1"_ba;
    QTest::newRow("first duplicate section wins") << "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\n"_ba
                                                  << "A"_ba
                                                  << "k"_ba
                                                  << "1"_ba;
    // The search ends with the first section of the name, even when the key is missing there.
    // Sections of the same name are not merged.
    QTest::newRow("later duplicate section not read") << "[A]\nk=1\n[a]\nj=3\n"_ba
                                                      << "A"_ba
                                                      << "j"_ba
                                                      << "dflt"_ba;
    QTest::newRow("commented key not read") << "[A]\n;k=1\n  ; k=2\nk=3\n"_ba
                                            << "A"_ba
                                            << "k"_ba
                                            << "3"_ba;
    QTest::newRow("line without equals is no key") << "[A]\nk\nk=2\n"_ba
                                                   << "A"_ba
                                                   << "k"_ba
                                                   << "2"_ba;
    QTest::newRow("key before first section not read") << "k=1\n[A]\n"_ba
                                                       << "A"_ba
                                                       << "k"_ba
                                                       << "dflt"_ba;
    QTest::newRow("comment after section header") << "[A] ; note\nk=1\n"_ba
                                                  << "A"_ba
                                                  << "k"_ba
                                                  << "1"_ba;
    // Neither byte is valid UTF-8. Decoded carelessly, both would become the same replacement
    // character, the first section would match and the answer would be 1. Getting 2 shows that
    // such names are compared as raw bytes.
    QTest::newRow("invalid UTF-8 names match byte for byte") << "[\xFF]\nk=1\n[\xFE]\nk=2\n"_ba
                                                             << "\xFE"_ba
                                                             << "k"_ba
                                                             << "2"_ba;
    // The three bytes of the mark stand before the bracket and have to be skipped, or the first
    // line would not be seen as a section header.
    QTest::newRow("byte-order mark before first section") << "\xEF\xBB\xBF[A]\nk=1\n"_ba
                                                          << "A"_ba
                                                          << "k"_ba
                                                          << "1"_ba;
    QTest::newRow("last line without newline") << "[A]\nk=end"_ba
                                               << "A"_ba
                                               << "k"_ba
                                               << "end"_ba;
    QTest::newRow("CR-only lines") << "[B]\rk=1\r[A]\rj=2\rk=v\r"_ba
                                   << "A"_ba
                                   << "k"_ba
                                   << "v"_ba;
    QTest::newRow("CR, LF and CR LF in one file") << "[A]\rj=1\r\nx=2\nk=v"_ba
                                                  << "A"_ba
                                                  << "k"_ba
                                                  << "v"_ba;
    // A CR without LF ends the line, so b=c is a line of its own and not the rest of the value.
    QTest::newRow("lone CR ends the value") << "[A]\nk=a\rb=c\n"_ba
                                            << "A"_ba
                                            << "k"_ba
                                            << "a"_ba;
    // The count is in bytes, not characters: these three characters take nine bytes in UTF-8, and
    // the returned count has to be 9.
    QTest::newRow("two-byte characters") << "[A]\nk=日本語\n"_ba
                                         << "A"_ba
                                         << "k"_ba
                                         << "日本語"_ba;
}

void TestProfile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    putFile(path(), file);

    // Filled with x so that the terminating NUL checked below must have been written by the
    // function and cannot be left over from a zeroed buffer.
    QByteArray buffer(256, 'x');
    const qint32 count = Profile::GetPrivateProfileStringA(section, key, "dflt", buffer.data(), 256,
                                                           path().toUtf8());
    // The returned count leaves out the NUL, so it is also the index at which the NUL must stand.
    QCOMPARE(count, expected.size());
    QCOMPARE(buffer.first(count), expected);
    QCOMPARE(buffer.at(count), '\0');
    // Reading never creates or changes the file.
    QCOMPARE(fileText(path()), file);
}

void TestProfile::readStringCrLf_data()
{
    readString_data();
}

// Every file of the read table, its lines ended in CR LF as on Windows, reads the same.
void TestProfile::readStringCrLf()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    // A null text is passed on as it is, so that the row for a missing file still runs without
    // one.
    putFile(path(), file.isNull() ? file : withCrLf(file));

    QByteArray buffer(256, 'x');
    const qint32 count = Profile::GetPrivateProfileStringA(section, key, "dflt", buffer.data(), 256,
                                                           path().toUtf8());
    // The slice is as long as the returned count, so a wrong count fails here as well as wrong
    // bytes.
    QCOMPARE(buffer.first(count), expected);
}

// A buffer of n bytes takes at most n - 1 bytes of text and a NUL. With size 4, abcdef becomes abc
// and the count is 3; the default text is cut by the same rule, so size 3 leaves dd.
void TestProfile::readStringCutToBuffer_data()
{
    QTest::addColumn<bool>("fromDefault");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fits") << false << 7 << "abcdef"_ba;
    QTest::newRow("cut to size - 1") << false << 4 << "abc"_ba;
    QTest::newRow("size 1 holds only the NUL") << false << 1 << ""_ba;
    QTest::newRow("default cut too") << true << 3 << "dd"_ba;
}

void TestProfile::readStringCutToBuffer()
{
    QFETCH(bool, fromDefault);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    putFile(path(), "[A]\nk=abcdef\n");

    // Four bytes more than the size the function is told. They keep their x unless it writes past
    // its limit, and the last check looks at just these four.
    QByteArray buffer(size + 4, 'x');
    const qint32 count = Profile::GetPrivateProfileStringA(
        "A", fromDefault ? "missing" : "k", "dddddd", buffer.data(), size, path().toUtf8());
    QCOMPARE(count, expected.size());
    QCOMPARE(buffer.first(count), expected);
    QCOMPARE(buffer.at(count), '\0');
    QCOMPARE(buffer.sliced(size), QByteArray(4, 'x')); // nothing beyond the buffer
}

// Each file text is the key line alone; the test puts the [A] header in front. The rows fix the
// order of steps: trim, strip quotes, skip blanks inside them, read one sign, then digits up to
// the first other character.
void TestProfile::readInt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "k=255"_ba << 255;
    QTest::newRow("leading blank") << "k= 16777215"_ba << 16777215;
    QTest::newRow("negative") << "k=-1"_ba << -1;
    QTest::newRow("plus sign") << "k=+7"_ba << 7;
    QTest::newRow("trailing text ignored") << "k=12abc"_ba << 12;
    QTest::newRow("fraction ignored") << "k=1234.5"_ba << 1234;
    QTest::newRow("no number is 0") << "k=abc"_ba << 0;
    QTest::newRow("sign only is 0") << "k=-"_ba << 0;
    // Reading stops at the x, so the digits before it give 0. There is no switch to base 16.
    QTest::newRow("hex is no number") << "k=0x10"_ba << 0;
    QTest::newRow("blank between sign and digits") << "k=- 5"_ba << 0;
    QTest::newRow("quoted") << "k=\"12\""_ba << 12;
    QTest::newRow("blank inside quotes") << "k=\" 30\""_ba << 30;
    QTest::newRow("blanks and sign inside single quotes") << "k=' \t-7 '"_ba << -7;
    // Without the quotes a value of blanks is empty and gives the default 42, as the rows below
    // show. Here the text inside the quotes is not empty, merely without digits, so the result is
    // 0.
    QTest::newRow("only blanks inside quotes is 0") << "k=\"  \""_ba << 0;
    QTest::newRow("CR-only line end") << "k=5\rj=6"_ba << 5;
    QTest::newRow("empty value gives default") << "k="_ba << 42;
    QTest::newRow("blank value gives default") << "k=   "_ba << 42;
    QTest::newRow("missing key gives default") << "j=1"_ba << 42;
    // The digits alone are 2147483648, one more than the highest signed value. They wrap to the
    // lowest value, and negating that in 32 bits gives the same value again.
    QTest::newRow("lowest 32-bit") << "k=-2147483648"_ba << INT_MIN;
    QTest::newRow("highest 32-bit") << "k=2147483647"_ba << INT_MAX;
    // Beyond 32 bits the digits wrap, as Windows reads them.
    QTest::newRow("one past the highest wraps to the lowest") << "k=2147483648"_ba << INT_MIN;
    QTest::newRow("2^32 - 1 wraps to -1") << "k=4294967295"_ba << -1;
    QTest::newRow("2^32 wraps to 0") << "k=4294967296"_ba << 0;
    QTest::newRow("2^32 + 1 wraps to 1") << "k=4294967297"_ba << 1;
    // The digits are read first and the sign is applied last: 4294967297 is 2^32 + 1, which wraps
    // to 1 and then becomes -1.
    QTest::newRow("negative wraps, then the sign") << "k=-4294967297"_ba << -1;
    // This number passes 2^64 as well, so a wider accumulator that stops at its limit would give a
    // wrong answer. The result is the number modulo 2^32: 10^20 leaves 1661992960, and one less is
    // 1661992959.
    QTest::newRow("twenty digits wrap") << "k=99999999999999999999"_ba << 1661992959;
    QTest::newRow("twenty digits negative") << "k=-99999999999999999999"_ba << -1661992959;
}

void TestProfile::readInt()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    putFile(path(), "[A]\n" + file + "\n");
    QCOMPARE(Profile::GetPrivateProfileIntA("A", "k", 42, path().toUtf8()), expected);
}

// Each row gives the whole file before and after one write, so bytes the write has no business
// with are checked too. The batch test takes only the first column and applies its own writes to
// it.
void TestProfile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    // Files the writer creates with content are compared through asNewFile(), whereas files that
    // existed beforehand have their expected bytes spelt out, line ends included.
    QTest::newRow("creates file") << NoFile << "Window"_ba
                                  << "Top"_ba
                                  << "0"_ba << asNewFile("[Window]\nTop=0\n"_ba);
    // The writer stores the blank although the string reader would trim it off again. Writing
    // changes nothing in the value.
    QTest::newRow("value kept exactly, leading blank too") << "[Record]\nPicRecord1=1\n"_ba
                                                           << "Record"_ba
                                                           << "PicRecord1"_ba
                                                           << " 16777215"_ba
                                                           << "[Record]\nPicRecord1= 16777215\n"_ba;
    // Everything after the equals sign is replaced, the blank and the note included, while the
    // text up to the sign stays as the user wrote it. So "k = old ; note" becomes "k =new".
    QTest::newRow("replaces in place, keeps comments and other sections")
        << "; mine\n[A]\nx=1\nk = old ; note\n\n[B]\nz=2\n"_ba
        << "A"_ba
        << "k"_ba
        << "new"_ba
        << "; mine\n[A]\nx=1\nk =new\n\n[B]\nz=2\n"_ba;
    QTest::newRow("replaces before CRLF") << "[A]\r\nk=1\r\nj=2\r\n"_ba
                                          << "A"_ba
                                          << "k"_ba
                                          << "22"_ba
                                          << "[A]\r\nk=22\r\nj=2\r\n"_ba;
    // A header without its closing bracket still names a section, here without the trailing blank.
    // In the expected bytes the lone CR after the header has become CR LF, and the added line ends
    // in CR LF too.
    QTest::newRow("last line ends in a lone CR") << "; c\r\n[A \"1 \r"_ba
                                                 << "A \"1"_ba
                                                 << "k"_ba
                                                 << "v"_ba
                                                 << "; c\r\n[A \"1 \r\nk=v\r\n"_ba;
    QTest::newRow("quoted value replaced whole") << "[A]\nk=\"a\"\n"_ba
                                                 << "A"_ba
                                                 << "k"_ba
                                                 << "b"_ba
                                                 << "[A]\nk=b\n"_ba;
    QTest::newRow("mixed case finds the key") << "[window]\nTOP=5\n"_ba
                                              << "Window"_ba
                                              << "Top"_ba
                                              << "7"_ba
                                              << "[window]\nTOP=7\n"_ba;
    QTest::newRow("first duplicate written") << "[A]\nk=1\nk=2\n[a]\nk=3\n"_ba
                                             << "a"_ba
                                             << "K"_ba
                                             << "9"_ba
                                             << "[A]\nk=9\nk=2\n[a]\nk=3\n"_ba;
    // The new line goes right after x=1 and not just before [B]. Otherwise the blank line and the
    // comment that introduces B would end up inside section A, above the new key.
    QTest::newRow("new key after last entry of its section")
        << "[A]\nx=1\n\n; about B\n[B]\ny=2\n"_ba
        << "A"_ba
        << "k"_ba
        << "v"_ba
        << "[A]\nx=1\nk=v\n\n; about B\n[B]\ny=2\n"_ba;
    QTest::newRow("new key in empty section") << "[A]\n[B]\n"_ba
                                              << "A"_ba
                                              << "k"_ba
                                              << "v"_ba
                                              << "[A]\nk=v\n[B]\n"_ba;
    QTest::newRow("new key keeps CRLF") << "[A]\r\nx=1\r\n[B]\r\n"_ba
                                        << "A"_ba
                                        << "k"_ba
                                        << "v"_ba
                                        << "[A]\r\nx=1\r\nk=v\r\n[B]\r\n"_ba;
    QTest::newRow("new section at end keeps CRLF") << "[A]\r\nx=1\r\n"_ba
                                                   << "B"_ba
                                                   << "k"_ba
                                                   << "v"_ba
                                                   << "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"_ba;
    // The missing line break has to be added first, or the new header would become part of the
    // value of x.
    QTest::newRow("new section after last line without newline") << "[A]\nx=1"_ba
                                                                 << "B"_ba
                                                                 << "k"_ba
                                                                 << "v"_ba
                                                                 << "[A]\nx=1\n[B]\nk=v\n"_ba;
    QTest::newRow("new key after last line without newline") << "[A]\nx=1"_ba
                                                             << "A"_ba
                                                             << "k"_ba
                                                             << "v"_ba
                                                             << "[A]\nx=1\nk=v\n"_ba;
    QTest::newRow("text before first section kept") << "k=1\n"_ba
                                                    << "A"_ba
                                                    << "k"_ba
                                                    << "2"_ba
                                                    << "k=1\n[A]\nk=2\n"_ba;
    QTest::newRow("byte-order mark kept") << "\xEF\xBB\xBF[A]\nk=1\n"_ba
                                          << "A"_ba
                                          << "k"_ba
                                          << "2"_ba
                                          << "\xEF\xBB\xBF[A]\nk=2\n"_ba;
    // The literal suffix keeps the length, so the leading NUL byte is really in the file. Text
    // that is neither header nor key has to pass through untouched.
    QTest::newRow("binary bytes elsewhere kept") << "\x00\xFF\xFE junk\n[A]\nk=1\n"_ba
                                                 << "A"_ba
                                                 << "k"_ba
                                                 << "2"_ba
                                                 << "\x00\xFF\xFE junk\n[A]\nk=2\n"_ba;
    QTest::newRow("empty value") << "[A]\nk=1\n"_ba
                                 << "A"_ba
                                 << "k"_ba
                                 << ""_ba
                                 << "[A]\nk=\n"_ba;
    QTest::newRow("key line without value gets one") << "[A]\nk=\n"_ba
                                                     << "A"_ba
                                                     << "k"_ba
                                                     << "v"_ba
                                                     << "[A]\nk=v\n"_ba;
    QTest::newRow("same value leaves file as it is") << "[A]\nk=1\n"_ba
                                                     << "A"_ba
                                                     << "k"_ba
                                                     << "1"_ba
                                                     << "[A]\nk=1\n"_ba;
    QTest::newRow("names given with blanks written trimmed")
        << NoFile << " A "_ba
        << " k "_ba
        << "v"_ba << asNewFile("[A]\nk=v\n"_ba);

    // A bracket opens a section only as the first character of a line that is not blank. Taking
    // the one inside the value of x for a header would put the new key in the wrong place.
    QTest::newRow("'[' inside a value starts no section") << "[A]\nx=[B]\n [B] \nk=1\n"_ba
                                                          << "B"_ba
                                                          << "k"_ba
                                                          << "2"_ba
                                                          << "[A]\nx=[B]\n [B] \nk=2\n"_ba;
    // The k in section B is not the one asked for, so a line is added to A. It has to stand before
    // the tab that leads the next header, as that tab belongs to the header's line.
    QTest::newRow("header after blanks and a lone CR") << "[A]\rx=1\r\t[B]\rk=1"_ba
                                                       << "A"_ba
                                                       << "k"_ba
                                                       << "2"_ba
                                                       << "[A]\rx=1\rk=2\r\t[B]\rk=1"_ba;
    // The null key deletes the whole section. The blank before the bracket goes with its line, but
    // the three bytes of the mark belong to the file and stay.
    QTest::newRow("'[' right after a byte-order mark")
        << "\xEF\xBB\xBF [A]\nk=1\n"_ba
        << "a"_ba << Null << Null << "\xEF\xBB\xBF"_ba;
    QTest::newRow("CR-only: replaces in place") << "[A]\rk=1\rj=2\r"_ba
                                                << "A"_ba
                                                << "k"_ba
                                                << "22"_ba
                                                << "[A]\rk=22\rj=2\r"_ba;
    QTest::newRow("CR-only: new key keeps CR") << "[A]\rx=1\r[B]\r"_ba
                                               << "A"_ba
                                               << "k"_ba
                                               << "v"_ba
                                               << "[A]\rx=1\rk=v\r[B]\r"_ba;
    QTest::newRow("CR-only: new section after last line without break")
        << "[A]\rx=1"_ba
        << "B"_ba
        << "k"_ba
        << "v"_ba
        << "[A]\rx=1\r[B]\rk=v\r"_ba;
    // Starts from the result of the row before it: a section written with CR line ends has to be
    // found again by the next save and not be added a second time.
    QTest::newRow("CR-only: second save finds the key") << "[A]\rx=1\r[B]\rk=v\r"_ba
                                                        << "b"_ba
                                                        << "K"_ba
                                                        << "w"_ba
                                                        << "[A]\rx=1\r[B]\rk=w\r"_ba;
    // Ending the new line in a lone CR would join it with the LF that follows, and the two would
    // read as one line end: the empty line would be gone. The expected bytes therefore end k=v in
    // CR LF and keep the LF after it.
    QTest::newRow("new CR line keeps the empty LF line after it")
        << "[A]\rx=1\r\n\n[B]\r"_ba
        << "A"_ba
        << "k"_ba
        << "v"_ba
        << "[A]\rx=1\r\nk=v\r\n\n[B]\r"_ba;
    QTest::newRow("lone CR in an LF file is a line end") << "[A]\nx=1\rj=2\n"_ba
                                                         << "A"_ba
                                                         << "j"_ba
                                                         << "3"_ba
                                                         << "[A]\nx=1\rj=3\n"_ba;

    QTest::newRow("null value deletes the key's line")
        << "[A]\nk=1\nj=2\n[B]\nk=3\n"_ba
        << "a"_ba
        << "K"_ba << Null << "[A]\nj=2\n[B]\nk=3\n"_ba;
    // Only the key's own line goes. The line break before it belongs to j=2 and stays, so the file
    // now ends in CR LF.
    QTest::newRow("null value deletes the last line without break")
        << "[A]\r\nj=2\r\nk=1"_ba
        << "A"_ba
        << "k"_ba << Null << "[A]\r\nj=2\r\n"_ba;
    QTest::newRow("null value, missing key: nothing changes") << "[A]\nj=2\n"_ba
                                                              << "A"_ba
                                                              << "k"_ba << Null << "[A]\nj=2\n"_ba;
    // Windows makes the file for a deletion too.
    QTest::newRow("null value, missing file: an empty file is made") << NoFile << "A"_ba
                                                                     << "k"_ba << Null << ""_ba;
    QTest::newRow("null key, missing file: an empty file is made")
        << NoFile << "A"_ba << Null << "v"_ba
        << ""_ba;
    // A deleted section reaches to the next header, so lines without an equals sign, blank lines
    // and even the comment about B go with it. The comment above [A] lies before the section and
    // stays.
    QTest::newRow("null key deletes the section up to the next")
        << "; c\n[A]\nk=1\nloose\n; about B\n\n[B]\nz=2\n"_ba
        << "A"_ba << Null << "x"_ba
        << "; c\n[B]\nz=2\n"_ba;
    QTest::newRow("null key deletes only the first of two")
        << "[A]\nk=1\n[a]\nk=2\n"_ba
        << "A"_ba << Null << Null << "[a]\nk=2\n"_ba;
    QTest::newRow("null key deletes the last section") << "[B]\rz=2\r[A]\rk=1"_ba
                                                       << "A"_ba << Null << "v"_ba
                                                       << "[B]\rz=2\r"_ba;
    QTest::newRow("null key, missing section: nothing changes") << "[B]\nz=2\n"_ba
                                                                << "A"_ba << Null << "v"_ba
                                                                << "[B]\nz=2\n"_ba;
    // With all three null there is nothing to do, and the call reports success. A null section
    // with a value given is refused instead, as the table of refused names shows.
    QTest::newRow("all null: succeeds, nothing changes")
        << "[B]\nz=2\n"_ba << Null << Null << Null << "[B]\nz=2\n"_ba;
}

void TestProfile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    putFile(path(), before);

    QVERIFY(Profile::WritePrivateProfileStringA(section, key, value, path().toUtf8()) != 0);
    QCOMPARE(fileText(path()), after);
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             after.isNull() ? QStringList() : QStringList {u"test.ini"_s});
}

// Each row holds a name or value that could not be read back as given. For example, the value 1 LF
// [B] would open a new section in the middle of A, and the key ;k would come back as a comment.
void TestProfile::writeRefusesLineBreakingNames_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // clang-format off
    QTest::newRow("LF in value")            << "A"_ba   << "k"_ba    << "1\n[B]"_ba;
    QTest::newRow("CR in value")            << "A"_ba   << "k"_ba    << "1\r"_ba;
    // The octal escape ends after three digits, so the bytes are 1, NUL and 2. The length has to
    // be passed because a plain C string would end at the NUL and leave a valid value.
    QTest::newRow("NUL in value")           << "A"_ba   << "k"_ba    << QByteArray("1\0002", 3);
    QTest::newRow("LF in key")              << "A"_ba   << "k\nj"_ba << "1"_ba;
    QTest::newRow("equals in key")          << "A"_ba   << "k=j"_ba  << "1"_ba;
    QTest::newRow("key read as comment")    << "A"_ba   << ";k"_ba   << "1"_ba;
    QTest::newRow("key read as section")    << "A"_ba   << "[k"_ba   << "1"_ba;
    QTest::newRow("bracket in section")     << "A]x"_ba << "k"_ba    << "1"_ba;
    QTest::newRow("null section")           << Null     << "k"_ba    << "1"_ba;
    QTest::newRow("null section, null key") << Null     << Null      << "1"_ba;
    // clang-format on
}

void TestProfile::writeRefusesLineBreakingNames()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    putFile(path(), "[A]\nk=0\n");
    // The file holds a valid k in section A, so a writer that dropped the bad part of a name or
    // value and went on would change it. Wanted is 0 with the file left as it was.
    QCOMPARE(Profile::WritePrivateProfileStringA(section, key, value, path().toUtf8()), 0);
    QCOMPARE(fileText(path()), "[A]\nk=0\n"_ba);
}

void TestProfile::writeThenReadGivesValue()
{
    // Each write is read back by the next reads, whatever the letter case used.
    const QByteArray file = path().toUtf8();
    QVERIFY(Profile::WritePrivateProfileStringA("Sec", "One", "1", file));
    // The section is found in spite of its case and keeps the spelling of the first write. The
    // same holds for ONE below, which changes the value but leaves the key spelt One.
    QVERIFY(Profile::WritePrivateProfileStringA("SEC", "two", "日本", file));
    QVERIFY(Profile::WritePrivateProfileStringA("Other", "One", "3", file));
    QVERIFY(Profile::WritePrivateProfileStringA("sec", "ONE", "4", file));
    QCOMPARE(fileText(path()), asNewFile("[Sec]\nOne=4\ntwo=日本\n[Other]\nOne=3\n"_ba));
    QCOMPARE(Profile::GetPrivateProfileIntA("sEc", "one", 0, file), 4);
    char buffer[16];
    // Two characters of three bytes each in UTF-8, so the count is 6.
    QCOMPARE(Profile::GetPrivateProfileStringA("Sec", "Two", "", buffer, 16, file), 6);
    QCOMPARE(QByteArray(buffer), "日本"_ba);
}

// Names selects the list of sections, otherwise the entries of section A are listed. Each item
// ends in a NUL and one more NUL ends the list. The count includes the NUL of each item but not
// the final one: A and b give 2 + 2 = 4.
void TestProfile::lists_data()
{
    QTest::addColumn<bool>("names");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected"); // the buffer's bytes up to its final NUL
    QTest::addColumn<int>("count");

    QTest::newRow("names") << true << "k=0\n[A]\nx=1\n[b]\n"_ba << 100 << "A\0b\0\0"_ba << 4;
    QTest::newRow("names, duplicates once")
        << true << "[A]\n[B]\n[a]\n[ÄÖ]\n[äö]\n"_ba << 100 << "A\0B\0ÄÖ\0\0"_ba << 9;
    QTest::newRow("names, invalid UTF-8 kept apart")
        << true << "[\xFF]\n[\xFE]\n[\xff]\n"_ba << 100 << "\xFF\0\xFE\0\0"_ba << 4;
    QTest::newRow("names, empty name left out") << true << "[]\n[A]\n"_ba << 100 << "A\0\0"_ba << 2;
    QTest::newRow("names, no section") << true << "k=1\n"_ba << 100 << "\0\0"_ba << 0;
    // Windows ends a missing file's list after one NUL; the next byte is left as it was.
    QTest::newRow("names, missing file") << true << NoFile << 100 << "\0x"_ba << 0;
    QTest::newRow("names, missing file, size 1") << true << NoFile << 1 << "\0"_ba << 0;
    // The whole list takes 6 + 5 + 1 = 12 bytes and fits, yet the count is size - 2 = 10, as for a
    // list that was cut. With one byte to spare, in the next row, it is the true 11.
    QTest::newRow("names, exactly fitting counts as cut")
        << true << "[Alpha]\n[Beta]\n"_ba << 12 << "Alpha\0Beta\0\0"_ba << 10;
    QTest::newRow("names, one byte to spare")
        << true << "[Alpha]\n[Beta]\n"_ba << 13 << "Alpha\0Beta\0\0"_ba << 11;
    QTest::newRow("names, CR-only lines")
        << true << "[A]\rx=1\r[B]\r"_ba << 100 << "A\0B\0\0"_ba << 4;
    // A cut list keeps size - 2 bytes of text so that two NULs always fit: seven bytes here, which
    // leaves the B of Beta. The caller still finds a proper end of list.
    QTest::newRow("names, cut with two NULs")
        << true << "[Alpha]\n[Beta]\n"_ba << 9 << "Alpha\0B\0\0"_ba << 7;
    QTest::newRow("names, size 1") << true << "[A]\n"_ba << 1 << "\0"_ba << 0;

    QTest::newRow("entries trimmed, comments left out, lines without = as they stand")
        << false << "[A]\n k = v \n;c=1\n\n lo ose \n=e\n[B]\nz=1\n"_ba << 100
        << "k=v\0lo ose\0=e\0\0"_ba << 14;
    // Unlike the section names, a list of entries that just fits returns its true count: four
    // bytes of list in a buffer of five. Only a list that is really cut gives size - 2, as in the
    // last row.
    QTest::newRow("entries, exactly fitting keeps its count")
        << false << "[A]\nk=1\n"_ba << 5 << "k=1\0\0"_ba << 4;
    QTest::newRow("entries, CR-only lines")
        << false << "[A]\rk=1\rj=2\r[B]\rz=3"_ba << 100 << "k=1\0j=2\0\0"_ba << 8;
    QTest::newRow("entries keep quotes")
        << false << "[a]\nk=\"q\"\n"_ba << 100 << "k=\"q\"\0\0"_ba << 6;
    QTest::newRow("entries of first duplicate section")
        << false << "[A]\nx=1\n[a]\ny=2\n"_ba << 100 << "x=1\0\0"_ba << 4;
    QTest::newRow("entries, empty section")
        << false << "[A]\n[B]\nk=1\n"_ba << 100 << "\0\0"_ba << 0;
    QTest::newRow("entries, missing section") << false << "[B]\nk=1\n"_ba << 100 << "\0\0"_ba << 0;
    QTest::newRow("entries, cut with two NULs")
        << false << "[A]\nk=12345\nj=1\n"_ba << 6 << "k=12\0\0"_ba << 4;
}

void TestProfile::lists()
{
    QFETCH(bool, names);
    QFETCH(QByteArray, file);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);
    putFile(path(), file);

    QByteArray buffer(size + 4, 'x');
    const QByteArray fileName = path().toUtf8();
    const qint32 result = names
        ? Profile::GetPrivateProfileSectionNamesA(buffer.data(), size, fileName)
        : Profile::GetPrivateProfileSectionA("A", buffer.data(), size, fileName);
    QCOMPARE(result, count);
    // Looks no further than the expected bytes. The four guard bytes behind the stated size are
    // checked on their own.
    QCOMPARE(buffer.first(expected.size()), expected);
    QCOMPARE(buffer.sliced(size), QByteArray(4, 'x'));
}

// The string reader turns into a lister when a name is null: without a section it lists sections,
// without a key it lists the keys of the section. The last rows cover how a default is trimmed.
void TestProfile::nullNamesList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("defaultValue");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected"); // the buffer's bytes up to its final NUL
    QTest::addColumn<int>("count");

    const QByteArray file = "[A]\nx=1\nloose\n;c=2\n Y = 2\n=e\n[b]\nz=1\n"_ba;
    QTest::newRow("null section lists the sections") << file << Null << "x"_ba
                                                     << "d"_ba << 100 << "A\0b\0\0"_ba << 4;
    // The list needs all five bytes and is complete, but the count is size - 2 = 3, the same rule
    // as for the separate function that lists sections.
    QTest::newRow("null section, exactly fitting")
        << file << Null << Null << "d"_ba << 5 << "A\0b\0\0"_ba << 3;
    QTest::newRow("null section, cut") << file << Null << "x"_ba
                                       << "d"_ba << 3 << "A\0\0"_ba << 1;
    // Of the section's lines, loose has no equals sign, ;c=2 is a comment and =e has an empty key.
    // That leaves x and Y, with the case and spelling of the file but without the blanks.
    QTest::newRow("null key lists the keys, not lines without =")
        << file << "a"_ba << Null << "d"_ba << 100 << "x\0Y\0\0"_ba << 4;
    // The full list would take five bytes. Cut to size - 2 it keeps x and its NUL, and two NULs
    // follow, which makes three in a row.
    QTest::newRow("null key, cut") << file << "A"_ba << Null << "d"_ba << 4 << "x\0\0\0"_ba << 2;
    QTest::newRow("null key, missing section")
        << file << "C"_ba << Null << "d"_ba << 100 << "\0\0"_ba << 0;
    // An empty name is a real name that can be looked up, here a header with nothing in its
    // brackets and a line that starts with the equals sign. Testing for empty where null is meant
    // would give a list instead of the value e.
    QTest::newRow("empty names are no null names") << "[]\n=e\n"_ba
                                                   << ""_ba
                                                   << ""_ba
                                                   << "d"_ba << 100 << "e\0"_ba << 1;
    // Only the end of the default is trimmed; its leading blank stays, so two bytes come back.
    QTest::newRow("default loses trailing blanks") << file << "A"_ba
                                                   << "none"_ba
                                                   << " d \t "_ba << 100 << " d\0"_ba << 2;
    QTest::newRow("blank default is empty") << file << "A"_ba
                                            << "none"_ba
                                            << "   "_ba << 100 << "\0"_ba << 0;
    QTest::newRow("null default is empty") << file << "A"_ba
                                           << "none"_ba << Null << 100 << "\0"_ba << 0;
}

void TestProfile::nullNamesList()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, defaultValue);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);
    putFile(path(), file);

    QByteArray buffer(size + 4, 'x');
    QCOMPARE(Profile::GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size,
                                               path().toUtf8()),
             count);
    QCOMPARE(buffer.first(expected.size()), expected);
    QCOMPARE(buffer.sliced(size), QByteArray(4, 'x'));
}

void TestProfile::batchMatchesSequentialWrites_data()
{
    // Every file of the write table, and some that only a sequence of writes tells apart.
    write_data();
    // write_data() has already declared five columns and every row must fill them all, though the
    // batch test fetches only the first.
    const auto file = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    };
    file("duplicate sections", "[Color]\nRed=1\n[B]\nk=2\n[COLOR]\nBlue=3\n[color]\nGreen=4\n");
    file("CR-only settings", "[Window]\rTop=1\rLeft=2\r[Record]\rPicRecord10= 0\r[Zzz]\rk=1");
    file("mixed line ends", "[Color]\rRed=1\r\n\n[Window]\nTop=0\r\n[Copy]\rAutoCopy=0");
    file("byte-order mark only", "\xEF\xBB\xBF");
    file("byte-order mark then a section", "\xEF\xBB\xBF[A]\nk=1\n[Window]\nTop=1");
    file("no line break at all", "[Window] Top=5");
    file("header without bracket", "[Color\nRed=7\n[Record\r\n");
    file("blank names", "[ ]\n=1\n[]\n = 2 \n");
    // Needs the literal that carries its length: the rows above pass plain C strings, which would
    // end at the first NUL, and here that is the very first byte.
    file("binary", "\x00[A]\x00\n\xFF=\xFE\r\r\n[\xC3]\nk=\x00\n"_ba);
}

void TestProfile::batchMatchesSequentialWrites()
{
    QFETCH(QByteArray, before);

    // A plain save of settings: several sections, each with its keys together, some of them new to
    // the file and some already there, depending on the row.
    QList<Profile::KeyWrite> settings;
    for (const char *key : {"Top", "Left"})
        settings.append({"Window"_ba, key, "1200"_ba});
    for (const char *key : {"Red", "Green", "Blue"})
        settings.append({"Color"_ba, key, "0"_ba});
    settings.append({"View"_ba, "WindowFront"_ba, "1"_ba});
    settings.append({"Copy"_ba, "AutoCopy"_ba, "0"_ba});
    for (int n = 1; n <= 10; ++n)
        settings.append({"Record"_ba, "PicRecord" + QByteArray::number(n), " 255"_ba});

    // Deleted sections and keys, made again; names in other cases and with blanks.
    QList<Profile::KeyWrite> mixed = settings;
    // Order matters in this list. In the row with three Color sections, the first deletion removes
    // the first of them, Red=9 then goes into [COLOR], the second deletion removes that one too,
    // and Green=8 lands in the last. A batch that grouped or merged its writes would end up with
    // another file.
    mixed += QList<Profile::KeyWrite> {
        {"a"_ba, "K"_ba, "2"_ba},
        {"A"_ba, "k"_ba, Null},
        {"A"_ba, "new"_ba, ""_ba},
        {"color"_ba, Null, Null},
        {" COLOR "_ba, "Red"_ba, "9"_ba},
        {"Color"_ba, Null, "x"_ba},
        {"Color"_ba, "Green"_ba, "8"_ba},
        {"Window"_ba, "Top"_ba, Null},
        {"Window"_ba, "Top"_ba, "0"_ba},
        {"Zzz"_ba, "k"_ba, Null},
        {"Zzz"_ba, Null, Null},
        {"New"_ba, "k"_ba, "v"_ba},
        {"NEW"_ba, "j"_ba, "w"_ba},
        {"Record"_ba, Null, Null},
        {"Record"_ba, "PicRecord1"_ba, " 1"_ba},
        {" "_ba, "k"_ba, "v"_ba},
        {Null, Null, Null},
    };

    for (const QList<Profile::KeyWrite> &writes : {settings, mixed}) {
        const QString sequential = m_dir->filePath(u"sequential.ini"_s);
        const QString batch = m_dir->filePath(u"batch.ini"_s);
        // Both lists of writes use the same two file names. For a row without a file putFile()
        // creates none, so the results of the first list would otherwise still be there for the
        // second.
        QFile::remove(sequential);
        QFile::remove(batch);
        putFile(sequential, before);
        putFile(batch, before);
        for (const Profile::KeyWrite &write : writes)
            QVERIFY(Profile::WritePrivateProfileStringA(write.section, write.key, write.value,
                                                        sequential.toUtf8()));
        QVERIFY(Profile::writeStrings(writes, batch.toUtf8()));
        // The rule checked is that a batch leaves exactly the bytes that the same writes leave one
        // by one. What those bytes should be is settled by the write table, not here.
        QCOMPARE(fileText(batch), fileText(sequential));
    }
}

// The write has to fail in every row, so the table gives only what the read yields: the default
// where there is no file text to be had, and the stored value where the file is merely read-only.
void TestProfile::refusedFiles_data()
{
    QTest::addColumn<Refused>("kind");
    QTest::addColumn<QByteArray>("read"); // what the read gives
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << Refused::Fifo << "dflt"_ba;
#else
    QTest::newRow("a device's name") << Refused::DeviceName << "dflt"_ba;
#endif
    QTest::newRow("folder") << Refused::Folder << "dflt"_ba;
    QTest::newRow("file the owner may not write") << Refused::ReadOnlyFile << "old"_ba;
    QTest::newRow("read-only file in a read-only folder")
        << Refused::ReadOnlyFileInReadOnlyFolder << "old"_ba;
}

void TestProfile::refusedFiles()
{
    QFETCH(Refused, kind);
    QFETCH(QByteArray, read);
#ifdef Q_OS_WIN
    const bool deviceName = kind == Refused::DeviceName;
#else
    const bool deviceName = false;
#endif
    // On Windows NUL, in any folder, names the device that takes everything and gives nothing.
    const QString file = m_dir->filePath(deviceName ? u"sub/NUL"_s : u"sub/test.ini"_s);
    QVERIFY(QDir(m_dir->path()).mkdir(u"sub"_s));
    // Optional, so that permissions are taken away only in the cases that ask for it, and after
    // the file has been written. Both objects live until the test ends, and the folder's is
    // destroyed before the file's because it is declared later.
    std::optional<TemporaryPermissions> readOnly;
    std::optional<TemporaryPermissions> readOnlyFolder;
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    switch (kind) {
#ifdef Q_OS_UNIX
    case Refused::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
        break;
#else
    case Refused::DeviceName:
        break;
#endif
    case Refused::Folder:
        QVERIFY(QDir().mkdir(file));
        break;
    case Refused::ReadOnlyFile:
    case Refused::ReadOnlyFileInReadOnlyFolder:
        putFile(file, "[A]\nk=old\n");
        // Root could write either: the owner's permission counts, like a read-only flag.
        readOnly.emplace(file, readable);
        QVERIFY(readOnly->isActive());
        if (kind == Refused::ReadOnlyFileInReadOnlyFolder) {
            // The owner needs the execute bit to reach names inside the folder. Without it even
            // the read would fail, and the row expects the stored value.
            readOnlyFolder.emplace(m_dir->filePath(u"sub"_s), readable | QFile::ExeOwner);
            QVERIFY(readOnlyFolder->isActive());
        }
        break;
    }
    // Taken after the permissions are set, so that a difference found later can only come from the
    // child's run.
    const FileIdentity before = identityOf(file);

    // In a child: a read that waited for a FIFO's writer would not end.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--read-and-write"_s, file});
    QVERIFY(child.waitForStarted());
    // Five seconds are ample for one read and one write, so running longer counts as hanging. The
    // child is killed and waited for before the failure, because the failure leaves the function
    // and the process object with it.
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("the read or the write did not end");
    }
    QCOMPARE(child.readAllStandardOutput().trimmed(), read + " 0");
    QCOMPARE(identityOf(file), before);
    // Only an ordinary file may be opened here: reading a FIFO in this process could wait without
    // end.
    if (before.type == FileIdentity::File && !deviceName)
        QCOMPARE(fileText(file), "[A]\nk=old\n"_ba);
    // The System filter is needed for the FIFO to be listed at all on Unix. The listing also shows
    // that no temporary file was left and that nothing was made for the device name.
    QCOMPARE(QDir(m_dir->filePath(u"sub"_s))
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             deviceName ? QStringList() : QStringList {u"test.ini"_s});
}

#ifdef Q_OS_UNIX
void TestProfile::unwritableFolderWrittenInPlace_data()
{
    QTest::addColumn<FolderLock>("lock");
    QTest::newRow("folder the owner may not write") << FolderLock::Mode;
    QTest::newRow("immutable folder") << FolderLock::Immutable;
}

void TestProfile::unwritableFolderWrittenInPlace()
{
    QFETCH(FolderLock, lock);
    const QString folder = m_dir->filePath(u"locked"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString file = QDir(folder).filePath(u"test.ini"_s);
    const QString missing = QDir(folder).filePath(u"new.ini"_s);
    // Deliberately longer than what replaces it. The first write takes the file from 23 bytes to
    // 12, so writing in place without shortening the file would leave the end of the old text
    // behind.
    putFile(file, "[A]\r\nk=old and longer\r\n"_ba);
    const QByteArray native = QFile::encodeName(file);
    // A mode set by hand, so that the comparison at the end does not rest on the umask of the
    // process.
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    struct stat before = {};
    QCOMPARE(::stat(native.constData(), &before), 0);
    {
        // The inner block ends the life of both lock objects before the results are checked and,
        // later, before the temporary folder has to be removed.
        std::optional<ReadOnlyFolder> immutable;
        std::optional<TemporaryPermissions> readOnly;
        if (lock == FolderLock::Immutable) {
            immutable.emplace(folder);
            if (!immutable->isActive())
                QSKIP("running as root on a file system without the immutable flag");
        } else {
            // Root could write the folder: its owner's permission counts, as for a file.
            readOnly.emplace(folder, QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(readOnly->isActive());
        }
        // No new file can be put into the folder, so a save by temporary file and rename is
        // impossible; the writer has to fall back to the existing file. The second call makes the
        // file grow, where this one makes it shrink.
        QCOMPARE(Profile::WritePrivateProfileStringA("A", "k", "new", file.toUtf8()), 1);
        QCOMPARE(Profile::WritePrivateProfileStringA("B", "k", "new", file.toUtf8()), 1);
        // A file that is not there yet needs the folder.
        QCOMPARE(Profile::WritePrivateProfileStringA("A", "k", "new", missing.toUtf8()), 0);
    }
    QCOMPARE(fileText(file), "[A]\r\nk=new\r\n[B]\r\nk=new\r\n"_ba);
    struct stat after = {};
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino); // the same file, written in place
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Hidden files are listed as well, so a temporary file whose name starts with a dot would be
    // noticed.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"test.ini"_s});
}

// The file has 8 + 1000 + 1 = 1009 bytes and fits under the limit of 1024. With a value of 100
// bytes in place of one it would need 1108, so the save must fail part of the way through.
void TestProfile::writeBeyondFileSizeLimitKeepsFile()
{
    // A full disk, as far as this process can tell: writes past the limit fail.
    const QByteArray before = "[A]\nk=1\n" + QByteArray(1000, ';') + "\n";
    putFile(path(), before);
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises this signal, which by default ends the process. While it is
    // ignored the write fails with an error, and that is what the test needs.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const qint32 result
        = Profile::WritePrivateProfileStringA("A", "k", QByteArray(100, 'v'), path().toUtf8());
    // Limit and handler are put back before anything is compared, since a failed comparison
    // returns at once and the rest of the tests would run under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(result, 0);
    QCOMPARE(fileText(path()), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {u"test.ini"_s});
}
#endif

void TestProfile::writeBelowAFileFails()
{
    putFile(path(), "[A]\n");
    // Uses the file as if it were a folder, so the path can be neither opened nor created. The
    // save has to report 0 and leave the file in the way untouched.
    const QString below = QDir(path()).filePath(u"inner.ini"_s);
    QCOMPARE(Profile::WritePrivateProfileStringA("A", "k", "v", below.toUtf8()), 0);
    QCOMPARE(fileText(path()), "[A]\n"_ba);
}

void TestProfile::killDuringSaveLeavesWholeFile()
{
    const QByteArray withA = killTestFile('a');
    const QByteArray withB = killTestFile('b');
    // The file starts as the b version and the child saves a first, so the first save already has
    // a real change to make.
    putFile(path(), withB);

    // Kill the saving child at a spread of moments: it is inside a save nearly all the time.
    // Every time the file must be one of the two whole versions.
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--save-forever"_s, path()});
        QVERIFY(child.waitForStarted());
        // The first line of output means that one save has ended and the loop is running. Without
        // this wait the kill could come while the child is still starting and would test nothing.
        QVERIFY(child.waitForReadyRead(10000));
        // The delays run from 0 to 11 * 1700 = 18700 microseconds, so that the kills fall at
        // different points of a save.
        QThread::usleep(static_cast<unsigned long>(round * 1700));
        child.kill();
        QVERIFY(child.waitForFinished());

        // Read only after the child is known to have ended, so no write can still be under way. A
        // whole version of either letter has 262187 bytes, which helps to judge the size in the
        // failure message.
        const QByteArray text = fileText(path());
        QVERIFY2(text == withA || text == withB,
                 qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(text.size())));
        // Where temporary files have names, a killed save leaves its own behind.
        for (const QString &name : QDir(m_dir->path()).entryList({u"test.ini.*"_s}, QDir::Files))
            QFile::remove(m_dir->filePath(name));
    }
}

// The child modes are handled before Qt Test sees the arguments, as it would reject options it
// does not know. This is also why the usual test macro is not used. Both modes do without an
// application object.
int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0)
        return saveForever(argv[2]);
    if (argc == 3 && qstrcmp(argv[1], "--read-and-write") == 0)
        return readAndWrite(argv[2]);
    QCoreApplication app(argc, argv);
    TestProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profile.moc"
