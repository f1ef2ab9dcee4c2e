#include "platform/portalscreenshot_p.h"

#include "platform/pngdecoder_p.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Response codes of a portal request: 0 success, 1 cancelled by the user, 2 other failure.
constexpr uint ResponseSuccess = 0;
constexpr uint ResponseCancelled = 1;
// How long a wait goes on before the pointer shows it.
constexpr int WaitCursorDelayMs = 400;

// Receives the one Response signal of a request and ends the wait for it.
class ResponseReceiver : public QObject
{
    Q_OBJECT
public:
    bool answered = false;
    bool cancelled = false;
    uint response = 2;
    QVariantMap results;
    QEventLoop loop;

    void cancel()
    {
        cancelled = true;
        loop.quit();
    }

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap &values)
    {
        answered = true;
        response = code;
        results = values;
        loop.quit();
    }
};

// While the desktop is asked: the program's windows paint but take no input (no second
// command starts meanwhile), Escape cancels the wait, and a window that is closed (its close
// box, a logout) closes as always and cancels it too. A wait longer than a moment (a question
// to the user, a slow desktop) shows the wait cursor; a plain screenshot, answered well within
// that moment, changes no pointer, since a new pointer makes the compositor draw the screen
// again while it takes the picture.
class WaitingForDesktop : public QObject
{
public:
    explicit WaitingForDesktop(ResponseReceiver *receiver)
        : m_receiver(receiver)
    {
        m_cursorDelay.setSingleShot(true);
        // A coarse timer may fire up to 5 % early, inside the moment.
        m_cursorDelay.setTimerType(Qt::PreciseTimer);
        m_cursorDelay.callOnTimeout(this, [this] {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursorShown = true;
        });
        m_cursorDelay.start(WaitCursorDelayMs);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WaitingForDesktop() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_cursorShown)
            QGuiApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                m_receiver->cancel();
            return true;
        case QEvent::Close:
            // After the window has handled it (saved, say): the wait ends with the event.
            if (isMainWindowLike(watched))
                QMetaObject::invokeMethod(
                    m_receiver, [receiver = m_receiver] { receiver->cancel(); },
                    Qt::QueuedConnection);
            return false;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

private:
    static bool isMainWindowLike(const QObject *watched)
    {
        if (!watched->isWidgetType())
            return false;
        const auto *widget = static_cast<const QWidget *>(watched);
        return widget->isWindow() && widget->windowType() != Qt::Popup
            && widget->windowType() != Qt::ToolTip;
    }

    ResponseReceiver *m_receiver;
    QTimer m_cursorDelay;
    bool m_cursorShown = false;
};

// The request's object path as the portal will make it, so that its Response can be
// subscribed to before the call: no answer can slip past between the call and the
// subscription.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool subscribe(QDBusConnection &bus, const QString &path, ResponseReceiver *receiver)
{
    return bus.connect(PortalService, path, RequestInterface, QStringLiteral("Response"), receiver,
                       SLOT(onResponse(uint, QVariantMap)));
}

void unsubscribe(QDBusConnection &bus, const QString &path, ResponseReceiver *receiver)
{
    bus.disconnect(PortalService, path, RequestInterface, QStringLiteral("Response"), receiver,
                   SLOT(onResponse(uint, QVariantMap)));
}

// Asks the portal to drop a request this program no longer waits for.
void closeRequest(QDBusConnection &bus, const QString &path)
{
    bus.send(QDBusMessage::createMethodCall(PortalService, path, RequestInterface,
                                            QStringLiteral("Close")));
}

// A call the bus or the portal refused: is it that there is no screenshot portal at all?
DesktopShot::Failure callFailure(const QDBusMessage &reply)
{
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || error == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited")
        || error == QLatin1String("org.freedesktop.DBus.Error.Spawn.ExecFailed"))
        return DesktopShot::Failure::Unsupported;
    return DesktopShot::Failure::NoAnswer;
}

// When a request was sent, on the clock the kernel stamps files with (its coarse one, so that
// a file made just after cannot carry an earlier time).
struct timespec now()
{
    struct timespec time = {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &time);
    return time;
}

bool notBefore(const struct timespec &time, const struct timespec &since)
{
    return time.tv_sec > since.tv_sec
        || (time.tv_sec == since.tv_sec && time.tv_nsec >= since.tv_nsec);
}

// The portal leaves its file to us; a desktop that keeps a copy of every shot in the user's
// pictures folder would otherwise fill it with one per pick. But the answer names any path it
// likes, so only a file that can be nothing but the portal's fresh shot goes: still the very
// file that was read, a regular one with no other name, the user's, and changed no earlier
// than the request. A photo, a document or a settings file of the user's stays.
void removeIfFresh(const QByteArray &native, const struct stat &read, const struct timespec &since)
{
    struct stat current = {};
    if (::lstat(native.constData(), &current) != 0 || current.st_dev != read.st_dev
        || current.st_ino != read.st_ino || !S_ISREG(current.st_mode) || current.st_nlink != 1
        || current.st_uid != ::geteuid() || !notBefore(current.st_ctim, since)
        || !notBefore(current.st_mtim, since))
        return;
    ::unlink(native.constData());
}

// The picture in an open file, read and decoded on a thread of its own: a large picture takes
// a moment, and the wait goes on meanwhile (the window paints, Escape and the close box end
// it). A wait that ends first leaves the thread to finish on its own and drop what it made.
class Reading
{
public:
    explicit Reading(int fd)
        : m_fd(fd)
    {
    }
    ~Reading() { ::close(m_fd); }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

    static std::shared_ptr<Reading> start(int fd, ResponseReceiver *waiting)
    {
        auto reading = std::make_shared<Reading>(fd);
        reading->m_waiting = waiting;
        try {
            std::thread([reading] { reading->run(); }).detach();
        } catch (const std::system_error &) {
            // No thread to spare: read here, then.
            reading->run();
        }
        return reading;
    }

    // The picture once read, null before then or when the file holds none.
    QImage take(bool *done)
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = nullptr;
        *done = m_done;
        return std::move(m_picture);
    }

    bool done()
    {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }

private:
    bool waited()
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting != nullptr;
    }

    void run()
    {
        QImage picture;
        QFile file;
        if (file.open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            const QByteArray bytes = file.readAll();
            // A wait that ended during the read (a slow disk) wants no picture; and the program
            // may be ending, Qt's reader with it.
            if (waited()) {
                picture = PngDecoder::decode(bytes);
                if (!picture.isNull() && picture.format() != QImage::Format_RGB32)
                    picture.convertTo(QImage::Format_RGB32);
            }
        }
        const std::lock_guard lock(m_mutex);
        m_picture = std::move(picture);
        m_done = true;
        // Under the lock: the waiting side lets go of the receiver under it before it goes.
        if (m_waiting)
            QMetaObject::invokeMethod(
                m_waiting, [waiting = m_waiting] { waiting->loop.quit(); }, Qt::QueuedConnection);
    }

    const int m_fd;
    std::mutex m_mutex;
    ResponseReceiver *m_waiting = nullptr;
    QImage m_picture;
    bool m_done = false;
};

// The picture in the file the answer names. Only a regular file is read, opened so that the
// open itself cannot wait (a FIFO would wait for a writer for ever) and never through a link;
// a device, a FIFO, a link or a folder gives no picture. The wait for the answer goes on while
// it is read; when that wait is cancelled meanwhile, receiver says so and there is no picture.
QImage readAnswer(const QUrl &url, const struct timespec &since, ResponseReceiver &receiver)
{
    if (!url.isLocalFile() || receiver.cancelled)
        return {};
    const QByteArray native = QFile::encodeName(url.toLocalFile());
    const int fd
        = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status = {};
    // Read whole; a file larger than the largest picture uncompressed holds none of ours.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > PngDecoder::largestPicture()) {
        ::close(fd);
        return {};
    }
    const std::shared_ptr<Reading> reading = Reading::start(fd, &receiver);
    if (!reading->done())
        receiver.loop.exec();
    bool done = false;
    QImage image = reading->take(&done);
    if (!done) {
        // Cancelled, or every event loop was told to end (the program is quitting).
        receiver.cancelled = true;
        return {};
    }
    if (!image.isNull())
        removeIfFresh(native, status, since);
    return image;
}

} // namespace

namespace Portal {

DesktopShot screenshot(int callTimeoutMs)
{
    using Failure = DesktopShot::Failure;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {{}, Failure::Unsupported};
    const struct timespec requestedAt = now();
    static uint serial = 0;
    const QString token = QStringLiteral("dapplewick%1").arg(++serial);
    ResponseReceiver receiver;
    QString path = requestPath(bus, token);
    if (!subscribe(bus, path, &receiver))
        return {{}, Failure::NoAnswer};

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap {{QStringLiteral("handle_token"), token},
                         {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        unsubscribe(bus, path, &receiver);
        return {{}, callFailure(reply)};
    }
    // Portals older than the handle_token convention make a path of their own.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != path) {
        unsubscribe(bus, path, &receiver);
        path = handle;
        if (!subscribe(bus, path, &receiver)) {
            closeRequest(bus, path);
            return {{}, Failure::NoAnswer};
        }
    }
    // The wait goes on while the answer's picture is read.
    const WaitingForDesktop waiting(&receiver);
    if (!receiver.answered)
        receiver.loop.exec();
    unsubscribe(bus, path, &receiver);

    if (!receiver.answered) {
        // Cancelled here, or every event loop was told to end (the program is quitting).
        closeRequest(bus, path);
        return {{}, Failure::Cancelled};
    }
    if (receiver.response == ResponseCancelled)
        return {{}, Failure::Undelivered};
    if (receiver.response != ResponseSuccess)
        return {{}, Failure::Refused};
    QImage picture = readAnswer(QUrl(receiver.results.value(QStringLiteral("uri")).toString()),
                                requestedAt, receiver);
    if (receiver.cancelled)
        return {{}, Failure::Cancelled};
    return {picture, picture.isNull() ? Failure::Unreadable : Failure::None};
}
} // namespace Portal

#include "portalscreenshot.moc"
