/*
 * Gets a window's inner corner by having the X server translate its point 0, 0 to root
 * coordinates, or else by scaling Qt's logical position.
 */
#include "platform/devicegeometry.h"

#include "platform/x11_p.h"

#include <QWidget>

namespace DeviceGeometry {

QPoint origin(const QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    // winId() would create a native window where none exists, so the server is asked only about
    // one already created.
    if (connection && window->testAttribute(Qt::WA_WState_Created)) {
        const xcb_window_t root = X11::rootScreen(connection)->root;
        const X11::Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, xcb_window_t(window->winId()), root, 0, 0),
            nullptr));
        if (reply && reply->same_screen)
            return QPoint(reply->dst_x, reply->dst_y);
    }
    return (QPointF(window->mapToGlobal(QPoint(0, 0))) * window->devicePixelRatioF()).toPoint();
}

void cover(QWidget *window, const QRect &device, qreal ratio)
{
    window->setGeometry(covering(device, ratio));
}

} // namespace DeviceGeometry
