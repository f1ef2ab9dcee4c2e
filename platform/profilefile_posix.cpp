#include "platform/profilefile.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

namespace ProfileFile {

namespace {

FileStamp stampOf(const struct stat &status)
{
    return {quint64(status.st_dev),          quint64(status.st_ino),
            quint32(status.st_uid),          quint32(status.st_gid),
            quint32(status.st_mode & 07777), (status.st_mode & S_IWUSR) != 0};
}

bool sameFile(const struct stat &a, const FileStamp &b)
{
    return quint64(a.st_dev) == b.device && quint64(a.st_ino) == b.node;
}

// True while name still names the file open as fd.
bool stillNames(const QByteArray &name, int fd)
{
    struct stat named = {};
    struct stat open = {};
    return ::lstat(name.constData(), &named) == 0 && ::fstat(fd, &open) == 0
        && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool writeAll(int fd, QByteArrayView bytes, off_t offset)
{
    while (!bytes.isEmpty()) {
        const ssize_t written
            = ::pwrite(fd, bytes.data(), static_cast<size_t>(bytes.size()), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
        offset += written;
    }
    return true;
}

// The folder's own entry made durable, so that a rename in it survives a crash.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary file made beside target and held (flock) until closed, so that no clean-up
// takes it for a leftover; -1 when none can be made. name receives its name.
int makeHeldTemporary(const QByteArray &target, mode_t mode, QByteArray &name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = Profile::temporaryName(target);
        const int fd
            = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A clean-up may have come between the open and the lock and removed the file; a
        // file system without locks still gets its write.
        const bool held = ::flock(fd, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP
            || errno == EINVAL;
        if (held && stillNames(name, fd))
            return fd;
        ::close(fd);
    }
    return -1;
}

// The classic routine fails on a read-only file; the owner's write permission stands for
// that flag, also for root, who could write anyway.
bool ownerMayWrite(const struct stat &status)
{
    return (status.st_mode & S_IWUSR) != 0;
}

// The replacement gets the old file's owner and group (only root can give them away) and
// its mode.
bool keepOwnerAndMode(int fd, const FileStamp &old)
{
    struct stat now = {};
    if (fd < 0 || ::fstat(fd, &now) != 0)
        return false;
    if (::geteuid() == 0 && (now.st_uid != old.owner || now.st_gid != old.group)
        && ::fchown(fd, old.owner, old.group) != 0)
        return false;
    // Last, as a change of owner may clear the set-id bits.
    return ::fchmod(fd, mode_t(old.mode)) == 0;
}

} // namespace

std::optional<QByteArray> readRegularFile(const QByteArray &name, FileStamp *stamp)
{
    struct stat status = {};
    // A FIFO or a device is not even opened: that could wait for a writer or read forever.
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Should one take the file's place after that look, the open does not wait for it and
    // the second look turns it away.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (stamp)
        *stamp = stampOf(status);
    return data;
}

bool nameInUse(const QByteArray &name)
{
    struct stat status = {};
    return ::stat(name.constData(), &status) == 0;
}

QByteArray followLinks(QByteArrayView fileName)
{
    QByteArray name = fileName.toByteArray();
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status = {};
        if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        std::array<char, PATH_MAX> link {};
        const ssize_t size = ::readlink(name.constData(), link.data(), link.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= link.size())
            break;
        const QByteArrayView named(link.data(), size);
        // A relative link is relative to its own folder; the kernel resolves any "..".
        name = named.front() == '/' ? named.toByteArray()
                                    : folderOf(name) + '/' + named.toByteArray();
    }
    return name;
}

Profile::WriteMode writeMode(const QByteArray &target)
{
    using Profile::WriteMode;
    struct stat file = {};
    const bool exists = ::stat(target.constData(), &file) == 0;
    if (!exists && errno != ENOENT)
        return WriteMode::Refused;
    if (exists && (!S_ISREG(file.st_mode) || !ownerMayWrite(file)))
        return WriteMode::Refused;
    const QByteArray folderName = folderOf(target);
    struct stat folder = {};
    if (::stat(folderName.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return WriteMode::Refused;
    if (ownerMayWrite(folder) && ::access(folderName.constData(), W_OK | X_OK) == 0)
        return WriteMode::Replace;
    // The classic routine writes the file itself, which needs no right to the folder.
    if (exists && ::access(target.constData(), W_OK) == 0)
        return WriteMode::InPlace;
    return WriteMode::Refused;
}

bool rewriteInPlace(const QByteArray &target, const FileStamp &old, QByteArrayView text)
{
    // The same file, written from its start and cut to the new length: it is never empty on
    // the way, and keeps its owner, group and mode as it is the same file.
    const int fd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat now = {};
    bool written = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && sameFile(now, old)
        && writeAll(fd, text, 0);
    written = written && ::ftruncate(fd, off_t(text.size())) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

bool replaceFile(const QByteArray &target, const std::optional<FileStamp> &old, QByteArrayView text)
{
    // Unreadable for others until it has the old file's mode; a new file gets the usual
    // mode less the umask.
    QByteArray temporary;
    const int fd = makeHeldTemporary(target, old ? 0600 : 0666, temporary);
    if (fd < 0)
        return false;
    const bool written = (!old || keepOwnerAndMode(fd, *old)) && writeAll(fd, text, 0)
        && ::fsync(fd) == 0 && ::rename(temporary.constData(), target.constData()) == 0;
    if (!written)
        ::unlink(temporary.constData());
    ::close(fd); // releases the hold only now: the name is gone or the file's own
    if (written)
        syncFolder(folderOf(target));
    return written;
}

void removeLeftoverTemporaries(const QByteArray &target)
{
    const QByteArray folder = folderOf(target);
    const QByteArrayView base = baseNameOf(target);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!isTemporaryNameOf(name, base))
            continue;
        const QByteArray path = folder + '/' + name.toByteArray();
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status = {};
        // Held by a live write, the lock fails; the check of the name, under the lock,
        // keeps a file that took the name meanwhile.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNames(path, fd))
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace ProfileFile
