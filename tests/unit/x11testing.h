#pragma once

// The X11 pieces the tests and the capture benchmark share: Qt's connection, replies freed by
// their owner, a sync with the server, and filling rectangles of a drawable. The private
// server the tests run against is privatexvfb.h.

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace X11Testing {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// A reply or an error from the server, freed as xcb wants.
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's own connection, or null where the program does not run on X11.
inline xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline const xcb_screen_t *rootScreen(xcb_connection_t *c = connection())
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// Waits until the server has handled everything sent so far on c; the sequence number of the
// request that waited.
inline quint32 sync(xcb_connection_t *c = connection())
{
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
    const Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, cookie, nullptr));
    return cookie.sequence;
}

struct Block
{
    QRect rect;
    QRgb colour;
};

// Fills rectangles of a drawable, each in a colour of its own (8-bit red, green and blue at
// bits 16, 8 and 0, as on the servers the tests use), and waits until the server has done it.
inline void fill(xcb_drawable_t drawable, const QList<Block> &blocks,
                 xcb_connection_t *c = connection())
{
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, drawable, 0, nullptr);
    for (const Block &block : blocks) {
        const quint32 pixel = block.colour & 0xFFFFFF;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r = {qint16(block.rect.x()), qint16(block.rect.y()),
                                   quint16(block.rect.width()), quint16(block.rect.height())};
        xcb_poly_fill_rectangle(c, drawable, gc, 1, &r);
    }
    xcb_free_gc(c, gc);
    sync(c);
}

} // namespace X11Testing
