#include "settings/filerules.h"

#include "settings/savetemporary.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace FileRules {

namespace {

// The longest chain of links followed, as the kernel's own limit.
constexpr int MaxLinks = 40;

// The folder part of a file name, "." for a bare name.
QByteArray folderOf(QByteArrayView fileName)
{
    const qsizetype slash = fileName.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : fileName.first(slash).toByteArray();
}

QByteArrayView baseNameOf(QByteArrayView name)
{
    return name.sliced(name.lastIndexOf('/') + 1);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameFile(const struct stat &a, const FileStamp &b)
{
    return a.st_dev == b.device && a.st_ino == b.node;
}

// The owner's write permission stands for the read-only flag.
bool ownerMayWrite(const struct stat &status)
{
    return (status.st_mode & S_IWUSR) != 0;
}

FileStamp stampOf(const struct stat &status)
{
    FileStamp stamp;
    stamp.device = static_cast<quint64>(status.st_dev);
    stamp.node = static_cast<quint64>(status.st_ino);
    stamp.owner = status.st_uid;
    stamp.group = status.st_gid;
    stamp.mode = status.st_mode & 07777;
    stamp.ownerMayWrite = ownerMayWrite(status);
    return stamp;
}

// The file at name opened with flags and without waiting, when it is a regular file; -1
// otherwise. A FIFO or a device is not even opened (that could wait for a writer or read
// forever); should one take the file's place after that look, the open does not wait for it
// and the second look, at the open file, turns it away. status receives the open file's.
int openRegularFile(const QByteArray &name, int flags, struct stat &status)
{
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True while name still names the file open as fd.
bool stillNames(const QByteArray &name, int fd)
{
    struct stat named = {};
    struct stat open = {};
    return ::lstat(name.constData(), &named) == 0 && ::fstat(fd, &open) == 0
        && sameFile(named, open);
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

// The runs one after another from the file's start; size receives their length.
bool writeRuns(int fd, const QList<QByteArrayView> &runs, off_t &size)
{
    size = 0;
    for (const QByteArrayView run : runs) {
        if (!writeAll(fd, run, size))
            return false;
        size += static_cast<off_t>(run.size());
    }
    return true;
}

// What the runs, one after another from the file's start, put at offset from on, written
// there; nothing before it.
bool writeRunsFrom(int fd, const QList<QByteArrayView> &runs, off_t from)
{
    off_t at = 0;
    for (QByteArrayView run : runs) {
        const off_t end = at + static_cast<off_t>(run.size());
        if (end > from) {
            const off_t skip = std::max<off_t>(from - at, 0);
            if (!writeAll(fd, run.sliced(static_cast<qsizetype>(skip)), at + skip))
                return false;
        }
        at = end;
    }
    return true;
}

// The size bytes of the file from its start; false when they cannot all be read.
bool readAll(int fd, off_t size, QByteArray &bytes)
{
    bytes.resize(static_cast<qsizetype>(size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got
            = ::pread(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Cuts the file back to size; nothing more to do should that fail.
void cutTo(int fd, off_t size)
{
    if (::ftruncate(fd, size) != 0) { }
}

// The runs over the file open as fd, oldSize bytes long, from its start, and the file cut to
// their length. The room for them is made sure of before the first byte changes, so that a
// full disk or quota leaves the file as it was; should a write fail all the same (a file
// system that copies on write needs room even to overwrite), the old bytes are put back.
// errno tells why on false.
bool overwrite(int fd, off_t oldSize, const QList<QByteArrayView> &runs)
{
    QByteArray before;
    if (!readAll(fd, oldSize, before))
        return false;
    off_t size = 0;
    for (const QByteArrayView run : runs)
        size += static_cast<off_t>(run.size());
    // Where the file system has no fallocate this writes zeros, past the end only.
    const int error = size > 0 ? ::posix_fallocate(fd, 0, size) : 0;
    const bool noRoom = error == ENOSPC || error == EDQUOT || error == EFBIG;
    // Refused for another reason (a file system that cannot, a sandbox): the part past the
    // old end goes first, which takes the room as well.
    if (noRoom || (error != 0 && size > oldSize && !writeRunsFrom(fd, runs, oldSize))) {
        const int why = noRoom ? error : errno;
        cutTo(fd, oldSize);
        errno = why;
        return false;
    }
    if (writeRuns(fd, runs, size) && ::ftruncate(fd, size) == 0)
        return true;
    const int why = errno;
    if (writeAll(fd, before, 0))
        cutTo(fd, oldSize);
    errno = why;
    return false;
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
int makeHeldTemporary(QByteArrayView target, mode_t mode, QByteArray &name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = SaveTemporary::name(target);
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
    return ::fchmod(fd, old.mode) == 0;
}

// True when the link at link, whose own status is status, may be followed: anyone may put a
// link into a folder that all may write and that keeps others' names (sticky, as /tmp), so
// there only the running user's links and the folder owner's are trusted. The kernel's own
// rule for such links (protected_symlinks), which does not reach links followed here.
bool mayFollow(const QByteArray &link, const struct stat &status)
{
    if (status.st_uid == ::geteuid())
        return true;
    struct stat folder = {};
    if (::stat(folderOf(link).constData(), &folder) != 0)
        return false;
    constexpr mode_t Shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & Shared) != Shared || folder.st_uid == status.st_uid;
}

struct Followed
{
    QByteArray name;
    bool planted = false; // name is a link that may not be followed (mayFollow)
};

// fileName with its links followed, link after link; a link that may not be followed ends
// the chain at its own name.
Followed follow(QByteArrayView fileName)
{
    Followed followed {fileName.toByteArray()};
    QByteArray &name = followed.name;
    for (int depth = 0; depth < MaxLinks; ++depth) {
        struct stat status = {};
        if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        if (!mayFollow(name, status)) {
            followed.planted = true;
            break;
        }
        std::array<char, PATH_MAX> link {};
        const ssize_t size = ::readlink(name.constData(), link.data(), link.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= link.size())
            break;
        const QByteArrayView named(link.data(), size);
        // A relative link is relative to its own folder; the kernel resolves any "..".
        name = named.front() == '/' ? named.toByteArray()
                                    : folderOf(name) + '/' + named.toByteArray();
    }
    return followed;
}

// The status of what fileName names, its links followed as follow does; false when nothing
// is there or the chain ends at a link (one that may not be followed, or too long a chain).
bool statFollowed(QByteArrayView fileName, struct stat &status)
{
    const Followed followed = follow(fileName);
    if (::lstat(followed.name.constData(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        errno = followed.planted ? EACCES : ELOOP;
        return false;
    }
    return true;
}

} // namespace

QByteArray followLinks(QByteArrayView fileName)
{
    return follow(fileName).name;
}

bool nameInUse(QByteArrayView fileName)
{
    struct stat status = {};
    return ::lstat(fileName.toByteArray().constData(), &status) == 0;
}

bool isRegularFile(QByteArrayView fileName)
{
    struct stat status = {};
    return statFollowed(fileName, status) && S_ISREG(status.st_mode);
}

qint64 fileSize(QByteArrayView fileName)
{
    struct stat status = {};
    if (!statFollowed(fileName, status))
        return -1;
    return static_cast<qint64>(status.st_size);
}

bool ownerMayWrite(QByteArrayView fileName)
{
    struct stat status = {};
    return ::stat(fileName.toByteArray().constData(), &status) == 0 && ownerMayWrite(status);
}

bool folderTakesNewFiles(QByteArrayView folder)
{
    const QByteArray name = folder.toByteArray();
    struct stat status = {};
    // The owner's permission counts as well: root may write anywhere.
    return ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode) && ownerMayWrite(name)
        && ::access(name.constData(), W_OK | X_OK) == 0;
}

std::optional<FileContents> readRegularFile(QByteArrayView fileName)
{
    struct stat status = {};
    const int fd = openRegularFile(followLinks(fileName), O_RDONLY | O_NOFOLLOW, status);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    FileContents contents;
    contents.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    contents.stamp = stampOf(status);
    return contents;
}

WriteMode writeMode(QByteArrayView fileName)
{
    const Followed followed = follow(fileName);
    if (followed.planted)
        return WriteMode::PlantedLink;
    const QByteArray &target = followed.name;
    struct stat file = {};
    const bool exists = ::lstat(target.constData(), &file) == 0;
    // Still a link: too long a chain, or one that cannot be read.
    if ((exists && S_ISLNK(file.st_mode)) || (!exists && errno != ENOENT))
        return WriteMode::Refused;
    if (exists && (!isRegularFile(target) || !ownerMayWrite(target)))
        return WriteMode::Refused;
    const QByteArray folder = folderOf(target);
    if (folderTakesNewFiles(folder))
        return WriteMode::Replace;
    // Writing the file itself needs no right to the folder, only that it is one.
    struct stat status = {};
    if (exists && ::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && ::access(target.constData(), W_OK) == 0)
        return WriteMode::InPlace;
    return WriteMode::Refused;
}

bool replaceFile(QByteArrayView fileName, const std::optional<FileStamp> &old,
                 const QList<QByteArrayView> &runs)
{
    // Unreadable for others until it has the old file's mode; a new file gets the usual
    // mode less the umask.
    QByteArray temporary;
    const int fd = makeHeldTemporary(fileName, old ? 0600 : 0666, temporary);
    if (fd < 0)
        return false;
    const QByteArray target = fileName.toByteArray();
    off_t size = 0;
    const bool written = (!old || keepOwnerAndMode(fd, *old)) && writeRuns(fd, runs, size)
        && ::fsync(fd) == 0 && ::rename(temporary.constData(), target.constData()) == 0;
    const int error = errno;
    if (!written)
        ::unlink(temporary.constData());
    ::close(fd); // releases the hold only now: the name is gone or the file's own
    if (written)
        syncFolder(folderOf(target));
    else
        errno = error;
    return written;
}

bool rewriteInPlace(QByteArrayView fileName, const FileStamp &old,
                    const QList<QByteArrayView> &runs)
{
    // The same file, written from its start and cut to the new length: it is never empty on
    // the way, and keeps its owner, group and mode as it is the same file.
    struct stat now = {};
    const int fd = openRegularFile(fileName.toByteArray(), O_RDWR | O_NOFOLLOW, now);
    if (fd < 0)
        return false;
    if (!sameFile(now, old)) {
        ::close(fd);
        errno = 0; // no fault of the system's: another file took the name meanwhile
        return false;
    }
    const bool written = overwrite(fd, now.st_size, runs) && ::fsync(fd) == 0;
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

void removeLeftoverTemporaries(QByteArrayView fileName)
{
    const QByteArray target = followLinks(fileName);
    const QByteArray folder = folderOf(target);
    const QByteArrayView base = baseNameOf(target);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!SaveTemporary::isNameOf(name, base))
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

} // namespace FileRules
