#include "platform/screen/screenpixmap_p.h"

#include "platform/x11_p.h"

#include <xcb/xcb.h>

bool ScreenPixmap::available()
{
    xcb_connection_t *connection = X11::connection();
    return connection && !xcb_connection_has_error(connection)
        && X11::rootPixelsAreRgb888(connection, X11::rootScreen(connection));
}

ScreenPixmap::ScreenPixmap()
{
    if (!available())
        return;
    auto *connection = X11::connection();
    const xcb_screen_t *root = X11::rootScreen(connection);

    // The root window is the whole virtual screen, every monitor at once, in device pixels.
    m_deviceRect = QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    if (m_deviceRect.isEmpty())
        return;

    m_connection = connection;
    m_root = root->root;
    m_lsbFirst = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    m_pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, root->root_depth, m_pixmap, m_root, quint16(m_deviceRect.width()),
                      quint16(m_deviceRect.height()));
    // The windows on the screen are part of the picture; a part of the root outside every
    // monitor (which reads as black) is not worth an exposure event.
    m_gc = xcb_generate_id(connection);
    const quint32 values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(connection, m_gc, m_pixmap, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                  values);
    xcb_flush(connection);
}

ScreenPixmap::~ScreenPixmap()
{
    release();
}

void ScreenPixmap::copyScreen()
{
    if (!isValid())
        return;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    xcb_copy_area(connection, m_root, m_pixmap, m_gc, qint16(m_deviceRect.x()),
                  qint16(m_deviceRect.y()), 0, 0, quint16(m_deviceRect.width()),
                  quint16(m_deviceRect.height()));
    // Sent at once: whatever reaches the screen after this call is not in it. The server
    // does it before any later request of this connection, a read of the picture included.
    xcb_flush(connection);
}

bool ScreenPixmap::showOn(quintptr window)
{
    if (!isValid() || !window)
        return false;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    const quint32 pixmap = m_pixmap;
    // A window of another depth than the root's cannot show the picture. The window that took
    // one takes every other: its depth stays, and so is asked once.
    static quint32 accepting = 0;
    const auto cookie = xcb_change_window_attributes_checked(connection, xcb_window_t(window),
                                                             XCB_CW_BACK_PIXMAP, &pixmap);
    if (accepting == quint32(window)) {
        xcb_discard_reply(connection, cookie.sequence);
    } else {
        if (X11::Error(xcb_request_check(connection, cookie)))
            return false;
        accepting = quint32(window);
    }
    m_window = quint32(window);
    return true;
}

std::optional<QRgb> ScreenPixmap::pixel(const QPoint &devicePosition) const
{
    // Opaque where the picture has the pixel, transparent where it has none.
    const QRgb rgb = pixels(QRect(devicePosition, QSize(1, 1))).pixel(0, 0);
    if (!qAlpha(rgb))
        return std::nullopt;
    return rgb;
}

QImage ScreenPixmap::pixels(const QRect &deviceRect) const
{
    QImage image(deviceRect.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRect inside = deviceRect & QRect(QPoint(0, 0), m_deviceRect.size());
    if (!isValid() || inside.isEmpty())
        return image;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    const auto cookie
        = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, qint16(inside.x()),
                        qint16(inside.y()), quint16(inside.width()), quint16(inside.height()), ~0u);
    const X11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection, cookie, nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < inside.width() * inside.height() * 4)
        return image;
    // Rows of 32-bit pixels (a 32-bit format pads nothing further).
    const uint8_t *data = xcb_get_image_data(reply.get());
    const QPoint offset = inside.topLeft() - deviceRect.topLeft();
    for (int row = 0; row < inside.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(offset.y() + row)) + offset.x();
        for (int column = 0; column < inside.width(); ++column) {
            const uint8_t *b = data + (qsizetype(row) * inside.width() + column) * 4;
            const quint32 value = m_lsbFirst
                ? quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16
                : quint32(b[3]) | quint32(b[2]) << 8 | quint32(b[1]) << 16;
            line[column] = 0xFF000000u | value;
        }
    }
    return image;
}

void ScreenPixmap::unshow()
{
    if (!m_window)
        return;
    // The window may be gone already; an error about it harms nothing.
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    const quint32 none = XCB_BACK_PIXMAP_NONE;
    xcb_discard_reply(
        connection,
        xcb_change_window_attributes_checked(connection, m_window, XCB_CW_BACK_PIXMAP, &none)
            .sequence);
    m_window = 0;
}

void ScreenPixmap::clear()
{
    if (!m_connection)
        return;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    unshow();
    // The context's foreground is black, as made.
    const xcb_rectangle_t all
        = {0, 0, quint16(m_deviceRect.width()), quint16(m_deviceRect.height())};
    xcb_poly_fill_rectangle(connection, m_pixmap, m_gc, 1, &all);
    xcb_flush(connection);
}

void ScreenPixmap::release()
{
    if (!m_connection)
        return;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    unshow();
    xcb_free_pixmap(connection, m_pixmap);
    xcb_free_gc(connection, m_gc);
    xcb_flush(connection);
    m_pixmap = 0;
    m_gc = 0;
    m_connection = nullptr;
}
