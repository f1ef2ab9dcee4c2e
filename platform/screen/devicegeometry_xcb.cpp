#include "platform/screen/devicegeometry.h"

#include "platform/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace DeviceGeometry {

namespace {

// The server's answer for each window, kept until the window is reparented, mapped, unmapped
// or moved within its parent, and moved to where the window manager's notice of a move says
// (ICCCM has it tell a client of every move of its window): nothing needs asking in between.
class KnownOrigins final : public QObject, public QAbstractNativeEventFilter
{
public:
    KnownOrigins()
        : QObject(qGuiApp)
    {
        qGuiApp->installNativeEventFilter(this);
    }

    QHash<xcb_window_t, QPoint> origins;
    QHash<xcb_window_t, QPoint> placesInParent;

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            // The window manager's own notice (sent, not the server's) holds the window's
            // place on the root; the server's is from the window's frame.
            if (event->response_type & 0x80) {
                const int border = configure->border_width;
                if (origins.contains(configure->window))
                    origins.insert(configure->window,
                                   QPoint(configure->x + border, configure->y + border));
            } else {
                // The server's notice gives the place in the parent (the window manager's
                // frame), and the window manager reconfigures a window in place at times.
                const QPoint inParent(configure->x, configure->y);
                const auto last = placesInParent.constFind(configure->window);
                if (last == placesInParent.constEnd() || *last != inParent)
                    origins.remove(configure->window);
                placesInParent.insert(configure->window, inParent);
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const xcb_window_t window
                = reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window;
            origins.remove(window);
            placesInParent.remove(window);
            break;
        }
        case XCB_MAP_NOTIFY:
            origins.remove(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
            break;
        case XCB_UNMAP_NOTIFY:
            origins.remove(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window);
            break;
        default:
            break;
        }
        return false;
    }
};

KnownOrigins *knownOrigins()
{
    static QPointer<KnownOrigins> known;
    if (!known && qGuiApp)
        known = new KnownOrigins;
    return known;
}

} // namespace

QPoint origin(const QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    KnownOrigins *known = connection ? knownOrigins() : nullptr;
    if (known && window->testAttribute(Qt::WA_WState_Created)) {
        // The native window as it is now: the widget's own id stays that of the first one
        // when the window is made again underneath it.
        const QWindow *handle = window->windowHandle();
        const auto id = xcb_window_t(handle ? handle->winId() : window->winId());
        if (const auto it = known->origins.constFind(id); it != known->origins.constEnd())
            return *it;
        const xcb_window_t root = X11::rootScreen(connection)->root;
        const X11::Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr));
        if (reply && reply->same_screen) {
            const QPoint at(reply->dst_x, reply->dst_y);
            known->origins.insert(id, at);
            return at;
        }
    }
    return (QPointF(window->mapToGlobal(QPoint(0, 0))) * window->devicePixelRatioF()).toPoint();
}

void cover(QWidget *window, const QRect &device, qreal ratio)
{
    window->setGeometry(covering(device, ratio));
}

} // namespace DeviceGeometry
