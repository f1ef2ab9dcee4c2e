#include "settings/savelock.h"

#include "settings/savelock_p.h"

#include "platform/appinfo.h"
#include "settings/savetemporary.h"

#include <QList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

namespace {

using SaveLockRules::Found;
using SaveLockRules::MaxLockSize;

QByteArray hostName()
{
    std::array<char, 256> name {};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return QByteArray(name.data());
}

// The executable's own file name, which earlier versions' locks (QLockFile's) named.
QByteArray executableName()
{
    const QByteArray path = AppInfo::executablePathBytes();
    return path.sliced(path.lastIndexOf('/') + 1);
}

// An earlier version's lock, made by QLockFile: the process, the program's name and the
// host, one a line, then lines of QLockFile's own. QLockFile, too, held an flock on it.
bool isEarlierLock(QByteArrayView text, const QByteArray &host)
{
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    if (lines.size() < 4 || lines[0].isEmpty())
        return false;
    for (const char c : lines[0]) {
        if (c < '0' || c > '9')
            return false;
    }
    return (lines[1] == "dapplewick" || lines[1] == executableName()) && lines[2] == host;
}

// What stands under the lock's name when it cannot be linked there: a lock of ours held by
// a copy on this host (Live), one that nobody held and that is now removed (Removed), nothing
// any more (Gone), or anything else (Foreign).
Found inspect(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Found::Gone : Found::Foreign;
    Found found = Found::Foreign;
    struct stat status = {};
    std::array<char, MaxLockSize> text {};
    ssize_t size = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && status.st_size <= MaxLockSize)
        size = ::read(fd, text.data(), text.size());
    const QByteArrayView content(text.data(), size > 0 ? size : 0);
    const QByteArray host = hostName();
    if (SaveLockRules::namesHost(content, host) || isEarlierLock(content, host)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            found = errno == EWOULDBLOCK ? Found::Live : Found::Foreign;
        } else {
            // Under the flock nobody else removes it; the name is looked at once more, as
            // another copy may have put its own lock there meanwhile.
            struct stat named = {};
            if (::lstat(name.constData(), &named) != 0 || named.st_dev != status.st_dev
                || named.st_ino != status.st_ino)
                found = Found::Gone;
            else
                found = ::unlink(name.constData()) == 0 ? Found::Removed : Found::Foreign;
        }
    }
    ::close(fd);
    return found;
}

} // namespace

SaveLock::SaveLock(QByteArrayView fileName, int waitMs)
    : m_name(lockName(fileName))
{
    // The candidate is one of the save's temporary files, so a copy killed before its link
    // leaves nothing a later clean-up would not remove.
    const QByteArray candidate = SaveTemporary::name(fileName);
    const int fd
        = ::open(candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray text = SaveLockRules::lockText(hostName(), quint64(::getpid()), "\n");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::write(fd, text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        ::unlink(candidate.constData());
        ::close(fd);
        return;
    }

    m_state = SaveLockRules::take(
        [&] {
            if (::link(candidate.constData(), m_name.constData()) == 0)
                return Found::Made;
            if (errno != EEXIST)
                return Found::Unavailable; // no links here: no lock
            return inspect(m_name);
        },
        waitMs);
    ::unlink(candidate.constData());
    if (isHeld())
        m_fd = fd;
    else
        ::close(fd);
}

SaveLock::~SaveLock()
{
    if (m_fd < 0)
        return;
    struct stat named = {};
    struct stat held = {};
    if (::lstat(m_name.constData(), &named) == 0 && ::fstat(m_fd, &held) == 0
        && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(m_name.constData());
    ::close(m_fd);
}
