#include "platform/portalscreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Response codes of a portal request: 0 success, 1 cancelled by the user, 2 other failure.
constexpr uint ResponseSuccess = 0;

// Receives the one Response signal of a request and ends the wait for it.
class ResponseReceiver : public QObject
{
    Q_OBJECT
public:
    bool answered = false;
    uint response = 2;
    QVariantMap results;
    QEventLoop loop;

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap &values)
    {
        answered = true;
        response = code;
        results = values;
        loop.quit();
    }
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

// The picture in the file the answer names. Only a regular file is read, opened so that the
// open itself cannot wait (a FIFO would wait for a writer for ever) and never through a link;
// a device, a FIFO, a link or a folder gives no picture.
QImage readAnswer(const QUrl &url, const struct timespec &since)
{
    if (!url.isLocalFile())
        return {};
    const QByteArray native = QFile::encodeName(url.toLocalFile());
    const int fd
        = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status = {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImageReader reader(&file);
    QImage image = reader.read();
    file.close();
    if (image.isNull())
        return image;
    removeIfFresh(native, status, since);
    if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    return image;
}

} // namespace

namespace Portal {

QImage screenshot(int callTimeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    const struct timespec requestedAt = now();
    static uint serial = 0;
    const QString token = QStringLiteral("dapplewick%1").arg(++serial);
    ResponseReceiver receiver;
    QString path = requestPath(bus, token);
    if (!subscribe(bus, path, &receiver))
        return {};

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap {{QStringLiteral("handle_token"), token},
                         {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        unsubscribe(bus, path, &receiver);
        return {};
    }
    // Portals older than the handle_token convention make a path of their own.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != path) {
        unsubscribe(bus, path, &receiver);
        path = handle;
        if (!subscribe(bus, path, &receiver))
            return {};
    }
    if (!receiver.answered)
        receiver.loop.exec(QEventLoop::ExcludeUserInputEvents);
    unsubscribe(bus, path, &receiver);

    if (!receiver.answered || receiver.response != ResponseSuccess)
        return {};
    return readAnswer(QUrl(receiver.results.value(QStringLiteral("uri")).toString()), requestedAt);
}

QImage fitToRoot(const QImage &picture, const QSize &rootSize)
{
    if (picture.isNull() || rootSize.isEmpty() || picture.size() == rootSize)
        return picture;
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage fitted(rootSize, QImage::Format_RGB32);
    const qint64 sw = source.width(), sh = source.height();
    const qint64 rw = rootSize.width(), rh = rootSize.height();
    for (qint64 y = 0; y < rh; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(int(y * sh / rh)));
        auto *to = reinterpret_cast<QRgb *>(fitted.scanLine(int(y)));
        for (qint64 x = 0; x < rw; ++x)
            to[x] = from[x * sw / rw];
    }
    return fitted;
}

} // namespace Portal

#include "portalscreenshot.moc"
