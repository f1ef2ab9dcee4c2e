/*
 * Checks how the Shell functions recognise an ordinary file, choose a readme path and hand a
 * document to the desktop. Qt Test runs each test slot once per row of its matching _data slot,
 * and init() gives each run a new temporary folder, so rows cannot see one another's files. The
 * path tests build a small file tree there and compare the answer as a string or a bool. The
 * opening test puts a recorder in place of the desktop's handler for file URLs, so no real program
 * starts.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Stands in for the desktop's opener: records what it was asked to open and from where.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    // Filled in step with urls: the entry at an index is the current folder during the call that
    // delivered the URL at that index.
    QStringList workingFolders;
public Q_SLOTS:
    void open(const QUrl &url)
    {
        urls.append(url);
        workingFolders.append(QDir::currentPath());
    }
};

// What stands under the readme's name, or what is asked about instead.
enum class Setup {
    File,
    EmptyFile,
    Folder,
    Missing,
    HiddenFile,
    LinkToFile,
    LinkToFolder,
    BrokenLink,
    Device,
    EmptyPath
};

class TestShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void isOrdinaryFile_data();
    void isOrdinaryFile();
    void lookupIsAfresh();
    void readmePathJoin_data();
    void readmePathJoin();
    void readmePathInstalled_data();
    void readmePathInstalled();
    void openDocument_data();
    void openDocument();

private:
    void touch(const QString &path);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each data row as well as before each plain test. Assigning the new folder destroys
// the previous QTemporaryDir, which deletes its contents from disk. If the check fails, Qt Test
// does not run the test slot.
void TestShell::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestShell::touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

void TestShell::isOrdinaryFile_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("ordinary");
    QTest::newRow("ordinary file") << Setup::File << true;
    QTest::newRow("empty file") << Setup::EmptyFile << true;
    QTest::newRow("folder of that name") << Setup::Folder << false;
    QTest::newRow("missing") << Setup::Missing << false;
    QTest::newRow("hidden file") << Setup::HiddenFile << false;
    QTest::newRow("link to a file") << Setup::LinkToFile << true;
    QTest::newRow("link to a folder") << Setup::LinkToFolder << false;
    QTest::newRow("broken link") << Setup::BrokenLink << false;
    QTest::newRow("device") << Setup::Device << false;
    QTest::newRow("empty path") << Setup::EmptyPath << false;
}

void TestShell::isOrdinaryFile()
{
    QFETCH(Setup, setup);
    QFETCH(bool, ordinary);

    const QString path = m_dir->filePath(setup == Setup::HiddenFile ? QStringLiteral(".readme.txt")
                                                                    : QStringLiteral("readme.txt"));
    // Serves only as a link target; the broken link case relies on it never being created.
    const QString other = m_dir->filePath(QStringLiteral("other"));
    QString tested = path;
    switch (setup) {
    case Setup::File:
    case Setup::HiddenFile:
        touch(path);
        break;
    case Setup::EmptyFile: {
        // Opening for writing is enough to create a file of zero length. The braces end the
        // QFile's life here, so it is closed before the path is tested.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Setup::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Setup::Missing:
        break;
    case Setup::LinkToFile:
        touch(other);
        QVERIFY(QFile::link(other, path));
        break;
    case Setup::LinkToFolder:
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shell shortcut on Windows: a file of its own, no link");
#endif
        QVERIFY(QDir().mkdir(other));
        QVERIFY(QFile::link(other, path));
        break;
    case Setup::BrokenLink:
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shell shortcut on Windows: a file of its own, no link");
#endif
        QVERIFY(QFile::link(other, path));
        break;
    case Setup::Device:
        // On Unix this path exists but is no regular file, so a mere existence check would give
        // the wrong answer.
        tested = QStringLiteral("/dev/null");
        break;
    case Setup::EmptyPath:
        tested.clear();
        break;
    }
    QCOMPARE(Shell::isOrdinaryFile(tested), ordinary);
}

// Asks about one path while the file appears, vanishes and appears again. An answer remembered
// from an earlier call would fail the second or third check.
void TestShell::lookupIsAfresh()
{
    const QString path = m_dir->filePath(QStringLiteral("readme.txt"));
    touch(path);
    QVERIFY(Shell::isOrdinaryFile(path));
    QVERIFY(QFile::remove(path));
    QVERIFY(!Shell::isOrdinaryFile(path));
    touch(path);
    QVERIFY(Shell::isOrdinaryFile(path));
}

void TestShell::readmePathJoin_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    // The folder does not exist, so these rows test the path that comes back when no readme is
    // found.
    QTest::newRow("ordinary folder") << "/nonexistent/dapplewick"
                                     << "/nonexistent/dapplewick/readme.txt";
    QTest::newRow("folder with trailing separator") << "/nonexistent/dapplewick/"
                                                    << "/nonexistent/dapplewick/readme.txt";
    QTest::newRow("root") << "/"
                          << "/readme.txt";
}

void TestShell::readmePathJoin()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    // The program's folders come with the system's own separators.
    QCOMPARE(Shell::readmePath(QDir::toNativeSeparators(folder)), QDir::toNativeSeparators(path));
}

void TestShell::readmePathInstalled_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("folderBeside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");
    const QString besidePath = QStringLiteral("bin/readme.txt");
    const QString docPath = QStringLiteral("share/doc/dapplewick/readme.txt");
    QTest::newRow("beside only") << true << false << false << besidePath;
    QTest::newRow("beside wins over installed") << true << false << true << besidePath;
    QTest::newRow("installed only") << false << false << true << docPath;
    // A folder called readme.txt must not count as the readme, so the installed file is expected.
    QTest::newRow("folder beside, installed file") << false << true << true << docPath;
    QTest::newRow("neither: beside path, missing") << false << false << false << besidePath;
}

void TestShell::readmePathInstalled()
{
    QFETCH(bool, beside);
    QFETCH(bool, folderBeside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);

    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (beside)
        touch(bin + QStringLiteral("/readme.txt"));
    if (folderBeside)
        QVERIFY(QDir().mkdir(bin + QStringLiteral("/readme.txt")));
    if (installed)
        touch(m_dir->filePath(QStringLiteral("share/doc/dapplewick/readme.txt")));

    // The comparison is textual: with only the installed file present, the result must be
    // <temp>/share/doc/dapplewick/readme.txt, and an equivalent spelling through bin/.. would
    // fail.
    QCOMPARE(Shell::readmePath(QDir::toNativeSeparators(bin)),
             QDir::toNativeSeparators(m_dir->filePath(expected)));
}

void TestShell::openDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("workingFolderExists");
    QTest::newRow("plain name") << "readme.txt" << true;
#ifdef Q_OS_WIN
    // No '?' in a Windows file name.
    QTest::newRow("characters a URL treats specially") << "read me #1 %20&.txt" << true;
#else
    // In a URL parsed from raw text, '#' would begin a fragment, '?' a query, and %20 would decode
    // to a space. The name must come back unchanged.
    QTest::newRow("characters a URL treats specially") << "read me #1 %20?.txt" << true;
#endif
    QTest::newRow("Japanese name") << "説明書.txt" << true;
    QTest::newRow("working folder missing") << "readme.txt" << false;
}

void TestShell::openDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, workingFolderExists);

    const QString folder = m_dir->filePath(QStringLiteral("app"));
    const QString path = folder + QLatin1Char('/') + name;
    touch(path);
    // The folder "gone" is never created, so that row expects the document to be opened from the
    // unchanged current folder.
    const QString workingFolder
        = workingFolderExists ? folder : m_dir->filePath(QStringLiteral("gone"));
    const QString before = QDir::currentPath();

    OpenRecorder recorder;
    // Qt calls the slot by its name, so "open" must match a slot of OpenRecorder that takes a
    // QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    Shell::openDocument(path, workingFolder);
    // Unregistered before the checks, because a failing check returns at once and would leave the
    // handler pointing at a destroyed recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // Also guards the at(0) calls below, since a failure here leaves the test before they run.
    QCOMPARE(recorder.urls.size(), 1);
    QVERIFY(recorder.urls.at(0).isLocalFile());
    QCOMPARE(recorder.urls.at(0).toLocalFile(), path);
    QCOMPARE(recorder.workingFolders.at(0), workingFolderExists ? folder : before);
    // The working folder may change only for the duration of the call; afterwards the process must
    // be back where it began.
    QCOMPARE(QDir::currentPath(), before);
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT classes are defined in a .cpp, not a header.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
