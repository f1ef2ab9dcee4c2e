#include "platform/appinfo.h"

#include "dapplewick/version.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace AppInfo {

QByteArray executablePathBytes()
{
    std::array<char, PATH_MAX> link {};
    const ssize_t size = ::readlink("/proc/self/exe", link.data(), link.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= link.size())
        return {};
    return QByteArray(link.data(), size);
}

namespace {

// The folder's name as the kernel has it, from the link to the running executable.
QByteArray executableFolderBytes()
{
    const QByteArray path = executablePathBytes();
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {};
    return slash == 0 ? QByteArray("/") : path.first(slash);
}

QString heldFolder()
{
    const QByteArray bytes = executableFolderBytes();
    if (bytes.isEmpty() || QFile::encodeName(QFile::decodeName(bytes)) == bytes)
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // Kept open until the process ends: the name stands for it as long as the run lasts.
    const int fd = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

bool sameFolder(const QByteArray &a, const char *b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(a.constData(), &first) == 0 && ::stat(b, &second) == 0 && S_ISDIR(first.st_mode)
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isRegularFile(const QByteArray &path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

QString executableFolder()
{
    static const QString folder = heldFolder();
    return folder;
}

bool isInstallFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(QDir::fromNativeSeparators(folder));
    for (const char *installed : {DAPPLEWICK_INSTALL_BINDIR, DAPPLEWICK_PACKAGE_BINDIR}) {
        if (sameFolder(native, installed))
            return true;
    }
    return false;
}

bool isInstalledLayout(const QString &folder)
{
    // Up from the folder as many steps as the bin folder has names, to the prefix. The path is
    // left for the kernel to resolve, never cleaned as text: a held folder's name is a link.
    const QByteArray native = QFile::encodeName(QDir::fromNativeSeparators(folder));
    if (native.isEmpty())
        return false;
    QByteArray prefix = native;
    const int steps = int(QByteArray(DAPPLEWICK_RELATIVE_BINDIR).count('/')) + 1;
    for (int i = 0; i < steps; ++i)
        prefix += "/..";
    prefix += '/';
    return sameFolder(native, (prefix + DAPPLEWICK_RELATIVE_BINDIR).constData())
        && isRegularFile(prefix + DAPPLEWICK_RELATIVE_DESKTOP_ENTRY)
        && isRegularFile(prefix + DAPPLEWICK_RELATIVE_README);
}

} // namespace AppInfo
