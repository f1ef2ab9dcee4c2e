/*
 * Answers questions about the X server behind Qt's connection: its first screen, its pixel layout,
 * whether it is XWayland and whether a compositing manager runs. The pixel test reads the setup
 * data xcb already holds, while the other tests may ask the server. The compositing answer lives
 * in one CompositingWatch, created on first use and owned by the application object. Its
 * constructor subscribes to owner changes and then reads the current owner; after that its event
 * filter updates the stored owner as Qt dispatches events, and running() reads it.
 */
#include "platform/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

namespace X11 {

xcb_connection_t *connection()
{
    // Null also before the application object exists, since qGuiApp is tested first.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

const xcb_screen_t *rootScreen(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

bool rootPixelsAreRgb888(xcb_connection_t *connection, const xcb_screen_t *screen)
{
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    bool formatOk = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        // Depth counts the meaningful bits, not the storage: a depth of 24 may be sent in 24 or 32
        // bits a pixel, so the server's format list has to settle it.
        if (it.data->depth == screen->root_depth)
            formatOk = it.data->bits_per_pixel == 32;
    }
    if (!formatOk)
        return false;
    // The screen names its root visual by id alone; the masks are found by searching the visuals
    // of each depth.
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t *visual = visuals.data;
            if (visual->visual_id == screen->root_visual)
                return visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xFF0000
                    && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
        }
    }
    return false;
}

bool isXWayland(xcb_connection_t *connection)
{
    // By its extension where it announces one (xcb keeps the answer: one round trip in the
    // run), else by its screens' names (XWAYLAND0 ...) or by the session the program runs in.
    static xcb_extension_t xwayland = {"XWAYLAND", 0};
    // The struct is static and not const because xcb writes into it the id under which it keeps
    // the answer.
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(connection, &xwayland);
    if (data && data->present)
        return true;
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->name().startsWith(QLatin1String("XWAYLAND")))
            return true;
    }
    return qgetenv("XDG_SESSION_TYPE") == "wayland"
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

uint8_t firstEvent(xcb_connection_t *connection, xcb_extension_t *extension)
{
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(connection, extension);
    // 0 can stand for "none" because the protocol uses that code for errors, not for events.
    return data && data->present ? data->first_event : 0;
}

namespace {

// The owner of the compositing manager's selection, kept up to date from XFixes' notices, for
// as long as the application lives.
class CompositingWatch final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit CompositingWatch(xcb_connection_t *connection)
        : QObject(qGuiApp)
        , m_connection(connection)
    {
        // The atom is created if need be: with no manager started yet the name may be unknown, and
        // without an atom a later manager could not be watched for.
        const auto [selection] = internAtoms<1>(connection, {"_NET_WM_CM_S0"}, false);
        m_selection = selection;
        m_xfixesEvent = firstEvent(connection, &xcb_xfixes_id);
        if (m_selection == XCB_ATOM_NONE)
            return;
        if (m_xfixesEvent) {
            // XFixes takes no request before its version is agreed.
            const Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
                connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
            // Watched before the owner is asked, so that no change falls between the two.
            if (version) {
                xcb_xfixes_select_selection_input(
                    connection, rootScreen(connection)->root, m_selection,
                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
                m_watched = true;
                qGuiApp->installNativeEventFilter(this);
            }
        }
        const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, m_selection), nullptr));
        m_owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    }

    bool running()
    {
        // Without XFixes there is no notice: asked every time.
        if (!m_watched && m_selection != XCB_ATOM_NONE) {
            // A failed reply counts as no owner, so the answer is then false.
            const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
            m_owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
        }
        return m_owner != XCB_NONE;
    }

    xcb_connection_t *connection() const { return m_connection; }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client and is masked off: with a first event
        // of 87, both 87 and 215 (87 + 128) match.
        if ((event->response_type & 0x7f) != m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        // The other two subtypes report the owner's window destroyed or its client gone, so both
        // leave no owner.
        if (notify->selection == m_selection)
            m_owner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                ? notify->owner
                : xcb_window_t(XCB_NONE);
        // The event is passed on, so Qt and other filters still see it.
        return false;
    }

private:
    xcb_connection_t *m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_window_t m_owner = XCB_NONE;
    uint8_t m_xfixesEvent = 0;
    // Set once the subscription is made; until then running() does not rely on the stored owner.
    bool m_watched = false;
};

CompositingWatch *compositingWatch(xcb_connection_t *connection)
{
    // Becomes null when the application object deletes the watch, so a later application gets a
    // new one instead of a dangling pointer.
    static QPointer<CompositingWatch> watch;
    if (!connection || !qGuiApp)
        return nullptr;
    if (!watch || watch->connection() != connection)
        watch = new CompositingWatch(connection);
    return watch;
}

} // namespace

void prepareCompositingWatch(xcb_connection_t *connection)
{
    // Constructing the watch is what costs the round trips; the result is not needed here.
    compositingWatch(connection);
}

bool compositingManagerRunning(xcb_connection_t *connection)
{
    CompositingWatch *watch = compositingWatch(connection);
    return watch && watch->running();
}

} // namespace X11
