#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Reads a whole file; empty when it cannot be read.
inline QByteArray fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// What stands at a path itself, a link not followed, and which file it is: a file put in
// its place has another node, a changed mode or flag shows too.
struct FileIdentity
{
    enum Type { None, File, Folder, Link, Fifo, Device, Other };
    Type type = None;
    quint64 device = 0;
    quint64 node = 0;
    quint32 mode = 0; // the permissions and type, or Windows' attributes
    bool operator==(const FileIdentity &) const = default;
};

inline FileIdentity identityOf(const QString &path)
{
    FileIdentity identity;
#ifdef Q_OS_WIN
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileInformationByHandle(file, &info)) {
        const DWORD attributes = info.dwFileAttributes;
        identity.type = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? FileIdentity::Link
            : attributes & FILE_ATTRIBUTE_DIRECTORY               ? FileIdentity::Folder
            : attributes & FILE_ATTRIBUTE_DEVICE                  ? FileIdentity::Device
                                                                  : FileIdentity::File;
        identity.device = info.dwVolumeSerialNumber;
        identity.node = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        identity.mode = attributes;
    }
    CloseHandle(file);
#else
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return identity;
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        identity.type = FileIdentity::File;
        break;
    case S_IFDIR:
        identity.type = FileIdentity::Folder;
        break;
    case S_IFLNK:
        identity.type = FileIdentity::Link;
        break;
    case S_IFIFO:
        identity.type = FileIdentity::Fifo;
        break;
    case S_IFCHR:
    case S_IFBLK:
        identity.type = FileIdentity::Device;
        break;
    default:
        identity.type = FileIdentity::Other;
    }
    identity.device = status.st_dev;
    identity.node = status.st_ino;
    identity.mode = status.st_mode;
#endif
    return identity;
}

// The line ending of a file the program makes: Windows' own there, LF elsewhere.
#ifdef Q_OS_WIN
inline constexpr QByteArrayView NewFileEnding("\r\n");
#else
inline constexpr QByteArrayView NewFileEnding("\n");
#endif

// text, written with LF, as a new file holds it.
inline QByteArray asNewFile(const QByteArray &text)
{
    QByteArray file = text;
    return file.replace("\n", NewFileEnding.toByteArray());
}

// text with every LF that ends a line alone made CR LF: the same file as written on Windows.
inline QByteArray withCrLf(const QByteArray &text)
{
    QByteArray file;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            file.append('\r');
        file.append(text[i]);
    }
    return file;
}

// Writes a whole file; a failure fails the test that calls it. A null text writes nothing:
// the file is left absent.
inline void putFile(const QString &path, const QByteArray &text)
{
    if (text.isNull())
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

// Makes a folder unwritable for the test's lifetime. Permissions do not stop root, so
// there the folder is made immutable instead, where the file system allows it.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
#ifdef Q_OS_WIN
        // Windows has no folder its owner cannot write to by a flag: such tests skip there.
        , m_asRoot(false)
    {
        return;
#else
        , m_asRoot(geteuid() == 0)
    {
#endif
        if (m_asRoot)
            m_active
                = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
        else
            m_active = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~ReadOnlyFolder()
    {
        if (!m_active)
            return;
        if (m_asRoot)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // False when the folder could not be made unwritable (root on a file system without
    // the immutable flag); the caller skips.
    bool isActive() const
    {
        return m_active;
    }

private:
    QString m_path;
    bool m_asRoot;
    bool m_active = false;
};

// Gives a file or folder other permissions for the test's lifetime. Without its owner's
// write permission a settings file or folder is not written, not even by root.
class TemporaryPermissions
{
public:
    TemporaryPermissions(const QString &path, QFile::Permissions permissions)
        : m_path(path)
        , m_old(QFile::permissions(path))
        , m_active(QFile::setPermissions(path, permissions))
    {
    }
    ~TemporaryPermissions()
    {
        if (m_active)
            QFile::setPermissions(m_path, m_old);
    }
    TemporaryPermissions(const TemporaryPermissions &) = delete;
    TemporaryPermissions &operator=(const TemporaryPermissions &) = delete;

    bool isActive() const { return m_active; }

private:
    QString m_path;
    QFile::Permissions m_old;
    bool m_active;
};
