#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

// The few X11 pieces the platform layer shares, private to it.
namespace X11 {

// Qt's own connection, or null where the program does not run on X11 (the offscreen
// platform answers for X11 too, but has no connection).
xcb_connection_t *connection();

// The first screen of the connection, whose root window is the whole desktop.
const xcb_screen_t *rootScreen(xcb_connection_t *connection);

// True when a root pixel, as the server sends it in Z format, is 32 bits with 8-bit red,
// green and blue at bits 16, 8 and 0 of a TrueColor visual.
bool rootPixelsAreRgb888(xcb_connection_t *connection, const xcb_screen_t *screen);

// True when the server is XWayland (by its extension, its screens' names or the session):
// its root window holds none of the other clients' pixels, which only the compositor has.
bool isXWayland(xcb_connection_t *connection);

// True when a compositing manager runs on the connection's first screen (it owns
// _NET_WM_CM_S0): windows are then drawn off the screen and composed by it. Asked of the server
// once; from then on the server's notices of the selection's owner keep the answer (a manager
// may start or end at any time), so later calls cost nothing. prepare() asks off the pick's path.
bool compositingManagerRunning(xcb_connection_t *connection);
void prepareCompositingWatch(xcb_connection_t *connection);

// The first event code of an extension (Damage, XFixes), 0 where the server lacks it. xcb keeps
// the answer, so only the first call for each is a round trip.
uint8_t firstEvent(xcb_connection_t *connection, xcb_extension_t *extension);

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// A reply from the server, freed as xcb wants.
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// An error the server sent back for a checked request, freed the same way.
using Error = Reply<xcb_generic_error_t>;

// Waits until the server has handled every request sent so far: one round trip.
inline void sync(xcb_connection_t *connection)
{
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Asks for all names before reading any answer: one round trip, not one a name.
// XCB_ATOM_NONE for a name the server does not know (onlyIfExists) or on failure.
template<std::size_t N>
std::array<xcb_atom_t, N> internAtoms(xcb_connection_t *connection,
                                      const std::array<const char *, N> &names,
                                      bool onlyIfExists = true)
{
    std::array<xcb_intern_atom_cookie_t, N> cookies {};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(
            connection, onlyIfExists,
            static_cast<uint16_t>(std::char_traits<char>::length(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms {};
    for (std::size_t i = 0; i < N; ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

} // namespace X11
