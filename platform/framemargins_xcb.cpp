/*
 * Learns how wide a frame the window manager would put around a window not yet shown. The request
 * goes out only if the root window's list of supported features names it; the answer arrives as a
 * property on the window itself, which is polled until it can be read or the time runs out. The
 * calling thread sleeps between polls and handles no events meanwhile. Each failure gives zero
 * margins.
 */
#include "platform/framemargins.h"

#include "platform/x11_p.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

// openbox answers within a millisecond; a window manager that announces the request
// but never answers costs at most this much at start.
constexpr int AnswerTimeoutMs = 100;
constexpr unsigned long RetryIntervalMs = 1;

using X11::Reply;

bool windowManagerOffers(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t supported,
                         xcb_atom_t feature)
{
    const auto cookie = xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes and an atom takes 4, so 320 bytes are 80 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

// left, right, top, bottom in device pixels, when the window carries them.
bool readExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents,
                 quint32 values[4])
{
    const auto cookie = xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4);
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    // A property not yet set comes back with format 0, so the caller's loop takes it as no answer
    // so far; four 32-bit values make exactly 16 bytes.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return false;
    std::copy_n(static_cast<const quint32 *>(xcb_get_property_value(reply.get())), 4, values);
    return true;
}

} // namespace

namespace FrameMargins {

QMargins expected(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    if (!window || !connection)
        return {};
    const xcb_window_t root = X11::rootScreen(connection)->root;
    const auto [supported, request, extents] = X11::internAtoms<3>(
        connection, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE
        || !windowManagerOffers(connection, root, supported, request))
        return {};

    // The native window exists from here on, unmapped, with its decoration hints set.
    const auto id = xcb_window_t(window->winId());
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);

    quint32 values[4] = {};
    QElapsedTimer waited;
    waited.start();
    // The property is read before the clock is checked, so an answer already there costs no sleep.
    while (!readExtents(connection, id, extents, values)) {
        if (waited.elapsed() >= AnswerTimeoutMs)
            return {};
        QThread::msleep(RetryIntervalMs);
    }
    const qreal ratio = window->devicePixelRatioF();
    const auto logical = [ratio](quint32 v) {
        return qRound(v / ratio);
    };
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom, hence the crossed indices: 3, 3, 30, 6 at ratio 1.5 become left 2, top 20, right 2,
    // bottom 4.
    return QMargins(logical(values[0]), logical(values[2]), logical(values[1]), logical(values[3]));
}

} // namespace FrameMargins
