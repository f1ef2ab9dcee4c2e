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
    QStringList workingFolders;
public Q_SLOTS:
    void open(const QUrl &url)
    {
        urls.append(url);
        workingFolders.append(QDir::currentPath());
    }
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
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("ordinary");
    QTest::newRow("ordinary file") << "file" << true;
    QTest::newRow("empty file") << "empty" << true;
    QTest::newRow("folder of that name") << "folder" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("hidden file") << "hidden" << false;
    QTest::newRow("link to a file") << "link" << true;
    QTest::newRow("link to a folder") << "folderlink" << false;
    QTest::newRow("broken link") << "brokenlink" << false;
    QTest::newRow("device") << "device" << false;
    QTest::newRow("empty path") << "emptypath" << false;
}

void TestShell::isOrdinaryFile()
{
    QFETCH(QString, setup);
    QFETCH(bool, ordinary);

    const QString path
        = m_dir->filePath(setup == QLatin1String("hidden") ? QStringLiteral(".readme.txt")
                                                           : QStringLiteral("readme.txt"));
    const QString other = m_dir->filePath(QStringLiteral("other"));
    QString tested = path;
    if (setup == QLatin1String("file")) {
        touch(path);
    } else if (setup == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (setup == QLatin1String("hidden")) {
        touch(path);
    } else if (setup == QLatin1String("link")) {
        touch(other);
        QVERIFY(QFile::link(other, path));
    } else if (setup == QLatin1String("folderlink")) {
        QVERIFY(QDir().mkdir(other));
        QVERIFY(QFile::link(other, path));
    } else if (setup == QLatin1String("brokenlink")) {
        QVERIFY(QFile::link(other, path));
    } else if (setup == QLatin1String("device")) {
        tested = QStringLiteral("/dev/null");
    } else if (setup == QLatin1String("emptypath")) {
        tested.clear();
    }
    QCOMPARE(Shell::isOrdinaryFile(tested), ordinary);
}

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
    QCOMPARE(Shell::readmePath(folder), path);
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

    QCOMPARE(Shell::readmePath(bin), m_dir->filePath(expected));
}

void TestShell::openDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("workingFolderExists");
    QTest::newRow("plain name") << "readme.txt" << true;
    QTest::newRow("characters a URL treats specially") << "read me #1 %20?.txt" << true;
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
    const QString workingFolder
        = workingFolderExists ? folder : m_dir->filePath(QStringLiteral("gone"));
    const QString before = QDir::currentPath();

    OpenRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    Shell::openDocument(path, workingFolder);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(recorder.urls.size(), 1);
    QVERIFY(recorder.urls.at(0).isLocalFile());
    QCOMPARE(recorder.urls.at(0).toLocalFile(), path);
    QCOMPARE(recorder.workingFolders.at(0), workingFolderExists ? folder : before);
    QCOMPARE(QDir::currentPath(), before);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
