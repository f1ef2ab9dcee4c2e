#include "platform/devicepointer.h"

#include "platform/x11_p.h"

#include <cmath>

namespace DevicePointer {

QPoint position(const QPointF &logicalGlobal, qreal ratio)
{
    // Unscaled, the event's own position is the device pixel: no need to ask the server.
    xcb_connection_t *connection = X11::connection();
    if (connection && ratio != 1.0) {
        const X11::Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, X11::rootScreen(connection)->root), nullptr));
        if (reply && reply->same_screen)
            return QPoint(reply->root_x, reply->root_y);
    }
    // The small bias keeps a device position that went through a fractional scale
    // (n / 1.5 * 1.5) on its pixel.
    return QPoint(int(std::floor(logicalGlobal.x() * ratio + 1e-6)),
                  int(std::floor(logicalGlobal.y() * ratio + 1e-6)));
}

void moveTo(const QPoint &devicePosition)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    xcb_warp_pointer(connection, XCB_NONE, X11::rootScreen(connection)->root, 0, 0, 0, 0,
                     qint16(devicePosition.x()), qint16(devicePosition.y()));
    xcb_flush(connection);
}

} // namespace DevicePointer
