/*
 * Sends pictures to the X server as image requests and has the server paint the window's
 * background back where they were. create() checks the connection and the root's pixel layout
 * once, then stores the depth, byte order, request limit and graphics context that put() relies
 * on. Requests from put() and restore() are queued on Qt's own connection, so flush() must follow
 * for them to be sure to reach the server.
 */
#include "platform/screen/overlaysurface.h"

#include "platform/x11_p.h"

#include <QSysInfo>
#include <QWidget>
#include <QtEndian>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

std::unique_ptr<OverlaySurface> OverlaySurface::create(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    if (!window || !connection || xcb_connection_has_error(connection))
        return nullptr;
    const xcb_screen_t *screen = X11::rootScreen(connection);
    if (!X11::rootPixelsAreRgb888(connection, screen))
        return nullptr;
    std::unique_ptr<OverlaySurface> surface(new OverlaySurface);
    surface->m_connection = connection;
    surface->m_window = quint32(window->winId());
    // The server rejects a Z-format image whose depth differs from the window's, so the window
    // must have the root's depth.
    surface->m_depth = screen->root_depth;
    const auto hostOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian
        ? XCB_IMAGE_ORDER_LSB_FIRST
        : XCB_IMAGE_ORDER_MSB_FIRST;
    // Pixels travel in the server's byte order; where it differs from this machine's, put() turns
    // 0xFF112233 into 0x332211FF.
    surface->m_swapBytes = xcb_get_setup(connection)->image_byte_order != hostOrder;
    // In 4-byte units, BIG-REQUESTS included where the server has it.
    surface->m_maxRequestBytes = xcb_get_maximum_request_length(connection) * 4u;
    surface->m_gc = xcb_generate_id(connection);
    const quint32 values[] = {0};
    xcb_create_gc(connection, surface->m_gc, surface->m_window, XCB_GC_GRAPHICS_EXPOSURES, values);
    return surface;
}

OverlaySurface::~OverlaySurface()
{
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    if (!connection || xcb_connection_has_error(connection))
        return;
    xcb_free_gc(connection, m_gc);
    xcb_flush(connection);
}

void OverlaySurface::put(const QImage &picture, const QPoint &devicePosition)
{
    if (picture.isNull())
        return;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    const QImage image = picture.format() == QImage::Format_RGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const quint32 lineBytes = quint32(width) * 4u;
    // A picture larger than one request goes in bands of whole lines.
    constexpr quint32 HeaderBytes = 24;
    // With a limit of 262140 bytes and a width of 1000, a band holds 262116 / 4000 = 65 lines, so
    // 100 lines go as 65 and 35. The null check above keeps the divisor from zero, and the minimum
    // of one keeps the loop advancing.
    const int bandLines = std::max(1, int((m_maxRequestBytes - HeaderBytes) / lineBytes));
    std::vector<quint32> swapped;
    for (int top = 0; top < image.height(); top += bandLines) {
        const int lines = std::min(bandLines, image.height() - top);
        const auto *data = image.constScanLine(top);
        if (m_swapBytes) {
            swapped.resize(size_t(width) * size_t(lines));
            for (int y = 0; y < lines; ++y) {
                const auto *from = reinterpret_cast<const quint32 *>(image.constScanLine(top + y));
                for (int x = 0; x < width; ++x)
                    swapped[size_t(y) * size_t(width) + size_t(x)] = qbswap(from[x]);
            }
            data = reinterpret_cast<const uchar *>(swapped.data());
        }
        // RGB32 lines are whole 32-bit pixels with no padding between them.
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, quint16(width),
                      quint16(lines), qint16(devicePosition.x()), qint16(devicePosition.y() + top),
                      0, m_depth, lineBytes * quint32(lines), data);
    }
}

void OverlaySurface::restore(const QRect &deviceArea)
{
    // In a clear request a width or height of zero means up to the window's far edge, so an empty
    // area must not be sent.
    if (deviceArea.isEmpty())
        return;
    xcb_clear_area(static_cast<xcb_connection_t *>(m_connection), 0, m_window,
                   qint16(deviceArea.x()), qint16(deviceArea.y()), quint16(deviceArea.width()),
                   quint16(deviceArea.height()));
}

void OverlaySurface::flush()
{
    xcb_flush(static_cast<xcb_connection_t *>(m_connection));
}
