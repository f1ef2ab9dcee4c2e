#include "platform/screen/portalscreenshot_p.h"

#include "platform/screen/desktopwait_p.h"
#include "platform/screen/pngdecoder_p.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QObject>
#include <QScopeGuard>
#include <QUrl>
#include <QVariantMap>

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
// At most this many requests a cancelled pick left unanswered are listened to; older ones
// are given up.
constexpr int MaxOutstandingRequests = 8;

QImage readAnswer(const QUrl &url, const struct timespec &since, bool *cancelled = nullptr);

// One Screenshot request, listened to from before it is sent until the portal answers it:
// by the pick that made it, or, once that pick has been cancelled, by whichever pick waits
// then (GNOME 43 keeps its question on the screen after the request is closed, and answers
// the closed request when the user does), or by none: then its file, the portal's fresh
// shot, is removed. Every request still unanswered is in requests(), oldest first.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    PortalRequest(const QDBusConnection &bus, const struct timespec &requestedAt)
        : requestedAt(requestedAt)
        , m_bus(bus)
    {
        requests().push_back(this);
    }
    ~PortalRequest() override
    {
        listen({});
        requests().removeOne(this);
    }

    static QList<PortalRequest *> &requests()
    {
        static QList<PortalRequest *> all;
        return all;
    }

    // Listens at path instead of where it listened before (none: nowhere).
    bool listen(const QString &path)
    {
        if (!m_path.isEmpty())
            m_bus.disconnect(PortalService, m_path, RequestInterface, QStringLiteral("Response"),
                             this, SLOT(onResponse(uint, QVariantMap)));
        m_path = path;
        return path.isEmpty()
            || m_bus.connect(PortalService, path, RequestInterface, QStringLiteral("Response"),
                             this, SLOT(onResponse(uint, QVariantMap)));
    }
    const QString &path() const { return m_path; }

    // The pick now waiting, told of an answer through its finish(); none between picks.
    static DesktopWait *&waitingPick()
    {
        static DesktopWait *pick = nullptr;
        return pick;
    }
    // The request whose answer ended the waiting pick.
    static PortalRequest *&answerForPick()
    {
        static PortalRequest *answer = nullptr;
        return answer;
    }

    const struct timespec requestedAt;
    // This program has closed it: the portal may still answer (GNOME 43 does).
    bool closed = false;
    uint response = 2;
    QVariantMap results;

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap &values)
    {
        listen({});
        response = code;
        results = values;
        // A request closed here and then answered "cancelled" is the portal's echo of the
        // close: no answer to any pick.
        if (DesktopWait *pick = waitingPick();
            pick && !answerForPick() && !(closed && code == ResponseCancelled)) {
            answerForPick() = this;
            pick->finish();
            return;
        }
        discard();
    }

    // An answer no pick takes: the portal's fresh shot it names goes, and so does this.
    void discard()
    {
        if (response == ResponseSuccess)
            readAnswer(QUrl(results.value(QStringLiteral("uri")).toString()), requestedAt);
        deleteLater();
    }

private:
    QDBusConnection m_bus;
    QString m_path;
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

// The picture in an open file, read and decoded: on a thread of its own while a wait goes on
// (a large picture takes a moment; meanwhile the window paints, Escape and the close box end
// the wait), or here for an answer no pick waits for. A wait that ends first leaves the thread
// to finish on its own and drop what it made.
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

    static std::shared_ptr<Reading> start(int fd, DesktopWait *wait)
    {
        auto reading = std::make_shared<Reading>(fd);
        reading->m_wait = wait;
        try {
            std::thread([reading] { reading->run(); }).detach();
        } catch (const std::system_error &) {
            // No thread to spare: read here, then.
            reading->run();
        }
        return reading;
    }

    // The picture once read, null before then or when the file holds none; done says which.
    // Whoever takes it no longer waits.
    QImage take(bool *done)
    {
        const std::lock_guard lock(m_mutex);
        m_wait = nullptr;
        m_abandoned = !m_done;
        *done = m_done;
        return std::move(m_picture);
    }

    void run()
    {
        QImage picture;
        QFile file;
        if (file.open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            const QByteArray bytes = file.readAll();
            // A wait that ended during the read (a slow disk) wants no picture; and the program
            // may be ending, Qt's reader with it.
            if (!abandoned()) {
                picture = PngDecoder::decode(bytes);
                if (!picture.isNull() && picture.format() != QImage::Format_RGB32)
                    picture.convertTo(QImage::Format_RGB32);
            }
        }
        const std::lock_guard lock(m_mutex);
        m_picture = std::move(picture);
        m_done = true;
        // Under the lock: the waiting side lets go of the wait under it before the wait goes.
        if (m_wait)
            QMetaObject::invokeMethod(
                m_wait, [wait = m_wait] { wait->finish(); }, Qt::QueuedConnection);
    }

private:
    bool abandoned()
    {
        const std::lock_guard lock(m_mutex);
        return m_abandoned;
    }

    const int m_fd;
    std::mutex m_mutex;
    DesktopWait *m_wait = nullptr;
    QImage m_picture;
    bool m_done = false;
    bool m_abandoned = false;
};

// The picture in the file the answer names. Only a regular file is read, opened so that the
// open itself cannot wait (a FIFO would wait for a writer for ever) and never through a link;
// a device, a FIFO, a link or a folder gives no picture. With cancelled given, a pick waits for
// it, alive, while it is read; when that wait is cancelled meanwhile, cancelled says so and
// there is no picture.
QImage readAnswer(const QUrl &url, const struct timespec &since, bool *cancelled)
{
    if (!url.isLocalFile())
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
    QImage image;
    if (!cancelled) {
        Reading reading(fd);
        reading.run();
        bool done = false;
        image = reading.take(&done);
    } else {
        DesktopWait wait;
        const std::shared_ptr<Reading> reading = Reading::start(fd, &wait);
        wait.run();
        bool done = false;
        image = reading->take(&done);
        if (!done) {
            // Cancelled, or every event loop was told to end (the program is quitting).
            *cancelled = true;
            return {};
        }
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
    static uint serial = 0;
    const QString token = QStringLiteral("dapplewick%1").arg(++serial);
    // Owned by requests() until it is answered, whatever becomes of this pick.
    auto *request = new PortalRequest(bus, now());
    while (PortalRequest::requests().size() > MaxOutstandingRequests)
        delete PortalRequest::requests().constFirst();
    if (!request->listen(requestPath(bus, token))) {
        delete request;
        return {{}, Failure::NoAnswer};
    }

    // From here on an answer to this request, or to one an earlier pick cancelled, ends the
    // wait: after Escape GNOME's question stays on the screen, and the user's answer to it
    // comes to the request that put it there, while a newer one waits behind it.
    DesktopWait wait;
    PortalRequest::waitingPick() = &wait;
    PortalRequest::answerForPick() = nullptr;
    const auto pickEnded = qScopeGuard([] {
        PortalRequest::waitingPick() = nullptr;
        PortalRequest::answerForPick() = nullptr;
    });

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap {{QStringLiteral("handle_token"), token},
                         {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        delete request;
        return {{}, callFailure(reply)};
    }
    // Portals older than the handle_token convention make a path of their own.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != request->path() && !request->listen(handle)) {
        closeRequest(bus, handle);
        delete request;
        return {{}, Failure::NoAnswer};
    }
    const DesktopWait::End end = wait.run();
    PortalRequest *answer = PortalRequest::answerForPick();
    if (answer != request) {
        // Cancelled here, every event loop told to end (the program quits), or answered by an
        // earlier request: this one is dropped, though the portal may still answer it.
        request->closed = true;
        closeRequest(bus, request->path());
    }
    if (end != DesktopWait::End::Finished || !answer) {
        if (answer)
            answer->discard();
        return {{}, Failure::Cancelled};
    }
    const std::unique_ptr<PortalRequest> answered(answer);
    if (answered->response == ResponseCancelled)
        return {{}, Failure::Undelivered};
    if (answered->response != ResponseSuccess)
        return {{}, Failure::Refused};
    bool cancelled = false;
    QImage picture = readAnswer(QUrl(answered->results.value(QStringLiteral("uri")).toString()),
                                answered->requestedAt, &cancelled);
    if (cancelled)
        return {{}, Failure::Cancelled};
    return {picture, picture.isNull() ? Failure::Unreadable : Failure::None};
}

} // namespace Portal

#include "portalscreenshot_unix.moc"
