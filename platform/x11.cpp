/*
 * Answers questions about the X server over the connection Qt already has. The screen and pixel
 * layout are read from the setup data xcb holds on the client side, while the XWayland and
 * compositing checks each wait for replies from the server.
 */
#include "platform/x11_p.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace X11 {

xcb_connection_t *connection()
{
    // Before the application object exists qGuiApp is null, which also ends as a null connection.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

const xcb_screen_t *rootScreen(xcb_connection_t *connection)
{
    // The result points into the connection's setup data: it must not be freed and is valid only
    // as long as the connection.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

bool rootPixelsAreRgb888(xcb_connection_t *connection, const xcb_screen_t *screen)
{
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // Depth counts the meaningful bits, not the storage: pixels of depth 24 may be packed into 24
    // bits, so the server's format list has to confirm 32.
    bool formatOk = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth)
            formatOk = it.data->bits_per_pixel == 32;
    }
    if (!formatOk)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t *visual = visuals.data;
            // Only the root's own visual decides, since the screen may offer others with different
            // masks.
            if (visual->visual_id == screen->root_visual)
                return visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xFF0000
                    && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
        }
    }
    return false;
}

bool isXWayland(xcb_connection_t *connection)
{
    static constexpr char Name[] = "XWAYLAND";
    const Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof Name - 1, Name), nullptr));
    return reply && reply->present;
}

bool compositingManagerRunning(xcb_connection_t *connection)
{
    if (!connection)
        return false;
    const auto [selection] = internAtoms<1>(connection, {"_NET_WM_CM_S0"}, false);
    if (selection == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

} // namespace X11
