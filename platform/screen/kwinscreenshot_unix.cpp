#include "platform/screen/kwinscreenshot_p.h"

#include "platform/screen/desktopwait_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

const QString Service = QStringLiteral("org.kde.KWin");
const QString Path = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString Interface = QStringLiteral("org.kde.KWin.ScreenShot2");
// No desktop scales its outputs beyond this: a picture of the whole workspace has at most this
// many device pixels across and down for each pixel of the screen this program is shown on.
constexpr int MaxOutputScale = 4;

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

// The most device pixels across and down a picture of the whole workspace can have: the
// virtual screen at the largest output scale. A larger one is none of KWin's, and would only
// cost its memory.
QSize largestWorkspace()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize device = (QSizeF(screen->virtualSize()) * screen->devicePixelRatio()).toSize();
    return device * MaxOutputScale;
}

// Why a call ended without KWin's metadata.
DesktopShot::Failure callFailure(const QDBusMessage &reply)
{
    const QString error = reply.errorName();
    if (error == QLatin1String("org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
        return DesktopShot::Failure::Refused;
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return DesktopShot::Failure::Unsupported;
    return DesktopShot::Failure::NoAnswer;
}

// The picture KWin's metadata describes, its pixels still to come; null when the metadata
// describes no picture of the workspace.
QImage pictureFor(const QVariantMap &results)
{
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const qint64 stride = results.value(QStringLiteral("stride")).toLongLong();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    const QSize largest = largestWorkspace();
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || width <= 0
        || height <= 0 || width > largest.width() || height > largest.height()
        || format <= QImage::Format_Invalid || format >= QImage::NImageFormats
        || stride < qint64(width) * 4)
        return {};
    QImage picture(width, height, format);
    if (picture.isNull() || picture.bytesPerLine() != stride)
        return {};
    return picture;
}

// One CaptureWorkspace: the call, then the pixels read from the pipe as they come, the event
// loop running meanwhile.
class WorkspaceCapture
{
public:
    explicit WorkspaceCapture(int readEnd)
        : m_readEnd(readEnd)
    {
    }

    // Takes the watcher of the call, which must hold its only reference: the message it was
    // sent in holds a copy of the pipe's writing end, which must be gone once KWin has
    // answered, or the end of its writing would never show.
    DesktopShot run(QDBusPendingCallWatcher *watcher, int timeoutMs)
    {
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_wait, [this, watcher] {
            const QDBusMessage reply = watcher->reply();
            watcher->deleteLater();
            m_replied = true;
            replied(reply);
        });
        const DesktopWait::End end = m_wait.run(timeoutMs);
        if (!m_replied)
            delete watcher;
        switch (end) {
        case DesktopWait::End::Finished:
            break;
        case DesktopWait::End::Cancelled:
            return {{}, DesktopShot::Failure::Cancelled};
        case DesktopWait::End::TimedOut:
            return {{}, DesktopShot::Failure::NoAnswer};
        }
        if (m_failure != DesktopShot::Failure::None)
            return {{}, m_failure};
        if (m_picture.format() != QImage::Format_RGB32)
            m_picture.convertTo(QImage::Format_RGB32);
        return {std::move(m_picture), DesktopShot::Failure::None};
    }

private:
    void replied(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return end(callFailure(reply));
        m_picture = pictureFor(
            qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>()));
        if (m_picture.isNull())
            return end(DesktopShot::Failure::Unreadable);
        // KWin writes the pixels after its answer, from a thread of its own.
        m_readable = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, &m_wait,
                         [this] { readSome(); });
        readSome();
    }

    void readSome()
    {
        const qint64 size = m_picture.sizeInBytes();
        uchar *to = m_picture.bits();
        while (m_done < size) {
            const ssize_t n = ::read(m_readEnd, to + m_done, size_t(size - m_done));
            if (n > 0) {
                m_done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // An end before the last byte: KWin answered, but with less than it described.
            return end(DesktopShot::Failure::Unreadable);
        }
        end(DesktopShot::Failure::None);
    }

    void end(DesktopShot::Failure failure)
    {
        m_failure = failure;
        if (m_readable)
            m_readable->setEnabled(false);
        m_wait.finish();
    }

    int m_readEnd;
    DesktopWait m_wait;
    bool m_replied = false;
    QImage m_picture;
    qint64 m_done = 0;
    std::unique_ptr<QSocketNotifier> m_readable;
    DesktopShot::Failure m_failure = DesktopShot::Failure::NoAnswer;
};

} // namespace

namespace KWin {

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
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {{}, DesktopShot::Failure::NoAnswer};
    Fd readEnd(ends[0]);
    // KWin writes into its end plainly, without polling: only the end read here, as the
    // pixels come, is non-blocking.
    const int flags = ::fcntl(readEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(ends[1]);
        return {{}, DesktopShot::Failure::NoAnswer};
    }
    // The message keeps a copy of the writing end (see run()).
    auto *watcher = [&] {
        const Fd writeEnd(ends[1]);
        QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                              QStringLiteral("CaptureWorkspace"));
        message << QVariantMap {{QStringLiteral("native-resolution"), true}}
                << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
        return new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs));
    }();
    return WorkspaceCapture(readEnd.get()).run(watcher, timeoutMs);
}

} // namespace KWin
