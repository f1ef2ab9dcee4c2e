#include "platform/windowhints.h"

#include "platform/x11.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace WindowHints {

void setSkipTaskbar(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    if (!window || !connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const auto [state, skipTaskbar]
        = X11::internAtoms<2>(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"}, false);
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    // Before the first map the client owns the property (the window manager reads it when
    // the window maps, and Qt adds its own states to what is there); keep what is set.
    std::vector<xcb_atom_t> atoms;
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    if (auto *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    if (std::find(atoms.begin(), atoms.end(), skipTaskbar) == atoms.end())
        atoms.push_back(skipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        quint32(atoms.size()), atoms.data());
    xcb_flush(connection);
}

} // namespace WindowHints
