#include "platform/portalscreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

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

QImage loadAndRemove(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    QImage image(path);
    // The portal leaves the file to us; a desktop that keeps a copy of every shot in the
    // user's pictures folder would otherwise fill it with one per pick.
    QFile::remove(path);
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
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
    return loadAndRemove(QUrl(receiver.results.value(QStringLiteral("uri")).toString()));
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
