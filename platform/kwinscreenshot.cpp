/*
 * Pictures the whole workspace by a blocking D-Bus call that carries one end of a pipe, then reads
 * the raw pixels from the other end straight into a QImage. The reply gives the size, stride and
 * format, which are checked before memory is taken. One deadline, started before the call, covers
 * the pixels too. A failure comes back as an empty picture with its DesktopShot::Failure.
 */
#include "platform/kwinscreenshot_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.kde.KWin");
const QString Path = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString Interface = QStringLiteral("org.kde.KWin.ScreenShot2");
// The largest picture taken: eight outputs of 8K, which no desktop here comes near.
constexpr qint64 MaxBytes = qint64(1) << 31;

// Owns one file descriptor and closes it at the end of its scope, early returns included; -1 means
// none. It cannot be copied, as two owners would close the same number twice.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Reads exactly size bytes (KWin writes them after its answer, from a thread of its own), or
// fails at the deadline or on an early end.
bool readAll(int fd, uchar *to, qint64 size, const QDeadlineTimer &deadline)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, to + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // The pipe is empty for now: sleep until bytes arrive or the deadline passes. A deadline
        // that never expires gives -1, which poll takes as no limit.
        pollfd wait {fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0 || ::poll(&wait, 1, int(left)) <= 0)
            return false;
    }
    return true;
}

} // namespace

namespace KWin {

// Looks only for the service's name on the bus; a refusal shows first when captureWorkspace calls.
bool offersScreenshots()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(Service).value();
}

DesktopShot captureWorkspace(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {{}, DesktopShot::Failure::Unsupported};
    int ends[2];
    // Non-blocking, so that readAll gets EAGAIN and can wait in poll with the deadline instead of
    // hanging in read.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return {{}, DesktopShot::Failure::NoAnswer};
    Fd readEnd(ends[0]);
    const QDeadlineTimer deadline(timeoutMs);
    QDBusMessage reply;
    {
        // The message keeps a copy of the writing end: it must be gone before the pixels are
        // read, or the end of KWin's writing would never show.
        Fd writeEnd(ends[1]);
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                           QStringLiteral("CaptureWorkspace"));
        call << QVariantMap {{QStringLiteral("native-resolution"), true}}
             << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
        reply = bus.call(call, QDBus::Block, timeoutMs);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        const QString error = reply.errorName();
        if (error == QLatin1String("org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
            return {{}, DesktopShot::Failure::Refused};
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
            || error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return {{}, DesktopShot::Failure::Unsupported};
        // A timeout ends here, and so does a reply without arguments, whose error name is empty.
        return {{}, DesktopShot::Failure::NoAnswer};
    }
    const QVariantMap results
        = qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const qint64 stride = results.value(QStringLiteral("stride")).toLongLong();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    // These values size the buffer: a 3840 by 2160 picture needs a stride of at least 15360, and
    // with just that it takes 33177600 bytes, far below MaxBytes.
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || width <= 0
        || height <= 0 || format <= QImage::Format_Invalid || format >= QImage::NImageFormats
        || stride < qint64(width) * 4 || stride * height > MaxBytes)
        return {{}, DesktopShot::Failure::Unreadable};
    QImage picture(width, height, format);
    // The bytes go straight into the image, which is right only if QImage's own line length equals
    // the sender's.
    if (picture.isNull() || picture.bytesPerLine() != stride)
        return {{}, DesktopShot::Failure::Unreadable};
    // The call has used part of the time: 300 ms of 1000 leave 700 for the pixels.
    if (!readAll(readEnd.get(), picture.bits(), stride * height, deadline))
        return {{}, DesktopShot::Failure::NoAnswer};
    if (picture.format() != QImage::Format_RGB32)
        picture.convertTo(QImage::Format_RGB32);
    return {picture, DesktopShot::Failure::None};
}

} // namespace KWin
