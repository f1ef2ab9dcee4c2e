// Small X helper for the end-to-end scripts: reads screen pixels straight from the root window,
// saves a screen rectangle as PNG and asks a window to close the way a window manager would.
//
//   e2e_pixel pixel X Y               prints "R G B" of the screen point
//   e2e_pixel pixels X Y W H          prints "R G B" of every point of the screen rectangle, a
//                                     line each, row by row (one read for many points)
//   e2e_pixel grab X Y W H FILE.png   writes the screen rectangle to FILE.png
//   e2e_pixel close WINDOW            sends WM_DELETE_WINDOW to WINDOW (decimal or 0x hex)
//   e2e_pixel coord-png W H FILE.png [X Y]  (W, H up to 32768)
//                                     writes a W x H coordinate picture (see coordColour), of
//                                     the screen's part from (X, Y) on (0, 0 when not given)
//   e2e_pixel coord-root              makes the coordinate picture the root's background
//   e2e_pixel cursor                  prints "SERIAL HASH NAME" of the pointer's shape as the
//                                     screen shows it now (XFixes): the server's serial of the
//                                     cursor, a hash of its size, hot spot and pixels, and its
//                                     name ("-" when it has none)
//   e2e_pixel cursor-watch MS         prints "watching" once it listens, then "T SERIAL NAME"
//                                     for each change of the shown cursor (T: CLOCK_MONOTONIC in
//                                     ms), for MS milliseconds
//   e2e_pixel cm-owner                prints the window that owns the compositing manager's
//                                     selection of the screen (_NET_WM_CM_S<n>), 0 for none
//
// It talks to the display in $DISPLAY through xcb only, so it starts in a few milliseconds and
// needs no window manager and no Qt platform plugin.

#include <QImage>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <time.h>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

int usage()
{
    std::fprintf(
        stderr,
        "usage: e2e_pixel pixel X Y | pixels X Y W H | grab X Y W H FILE.png | close WINDOW"
        " | coord-png W H FILE.png [X Y] | coord-root | diff A.png B.png [X Y W H] | cursor"
        " | cursor-watch MS | cm-owner\n");
    return 2;
}

bool parseInt(const char *text, long &out)
{
    char *end = nullptr;
    out = std::strtol(text, &end, 0);
    return end != text && *end == '\0';
}

class Display
{
public:
    Display()
    {
        m_conn = xcb_connect(nullptr, &m_number);
        if (xcb_connection_has_error(m_conn))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < m_number && it.rem; ++i)
            xcb_screen_next(&it);
        m_screen = it.data;
    }
    ~Display() { xcb_disconnect(m_conn); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool ok() const { return m_screen != nullptr; }
    xcb_connection_t *conn() const { return m_conn; }
    xcb_screen_t *screen() const { return m_screen; }
    int number() const { return m_number; }

    const xcb_visualtype_t *rootVisual() const
    {
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == m_screen->root_visual)
                    return v.data;
            }
        }
        return nullptr;
    }

    int bitsPerPixel(uint8_t depth) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_conn);
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == depth)
                return f.data->bits_per_pixel;
        }
        return 0;
    }

    xcb_atom_t atom(const char *name) const
    {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

private:
    xcb_connection_t *m_conn = nullptr;
    xcb_screen_t *m_screen = nullptr;
    int m_number = 0;
};

// The root window's pixels in a rectangle as RGB32; a null image when the server refuses.
QImage grabRoot(const Display &display, int x, int y, int w, int h)
{
    const xcb_visualtype_t *visual = display.rootVisual();
    const uint8_t depth = display.screen()->root_depth;
    const int bpp = display.bitsPerPixel(depth);
    if (!visual || bpp != 32) {
        std::fprintf(stderr, "e2e_pixel: only 32 bits per pixel screens are supported\n");
        return {};
    }
    xcb_get_image_cookie_t cookie
        = xcb_get_image(display.conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, display.screen()->root,
                        int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), ~0U);
    xcb_generic_error_t *error = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(display.conn(), cookie, &error));
    if (!reply) {
        std::fprintf(stderr, "e2e_pixel: GetImage failed (error %d)\n",
                     error ? error->error_code : -1);
        std::free(error);
        return {};
    }
    const uint8_t *data = xcb_get_image_data(reply.get());
    const int length = xcb_get_image_data_length(reply.get());
    if (length < w * h * 4)
        return {};

    const bool lsbFirst
        = xcb_get_setup(display.conn())->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int rs = std::countr_zero(visual->red_mask), gs = std::countr_zero(visual->green_mask),
              bs = std::countr_zero(visual->blue_mask);
    QImage image(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int col = 0; col < w; ++col) {
            const uint8_t *p = data + (row * w + col) * 4;
            const uint32_t v = lsbFirst
                ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16
                    | uint32_t(p[0]) << 24;
            line[col] = qRgb(int((v & visual->red_mask) >> rs), int((v & visual->green_mask) >> gs),
                             int((v & visual->blue_mask) >> bs));
        }
    }
    return image;
}

// Every pixel names its own place, so a picked colour tells which pixel was taken:
// red = x mod 256, green = y mod 256, blue = x / 256 in the low and y / 256 in the high
// nibble (up to 4096 x 4096). The e2e scripts decode it the same way (checks.sh).
QRgb coordColour(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) & 0x0F) << 4);
}

QImage coordPicture(int w, int h, int left = 0, int top = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = coordColour(left + x, top + y);
    }
    return image;
}

// The root's background becomes the coordinate picture and stays after this helper exits.
int coordRoot(const Display &display)
{
    xcb_connection_t *c = display.conn();
    const xcb_screen_t *screen = display.screen();
    const xcb_visualtype_t *visual = display.rootVisual();
    if (!visual || display.bitsPerPixel(screen->root_depth) != 32
        || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        std::fprintf(stderr, "e2e_pixel: only 32-bit LSB-first screens are supported\n");
        return 1;
    }
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    const int rs = std::countr_zero(visual->red_mask), gs = std::countr_zero(visual->green_mask),
              bs = std::countr_zero(visual->blue_mask);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(w), uint16_t(h));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands that fit one request of the core protocol's size.
    const int rowsPerBand = std::max(1, int(xcb_get_maximum_request_length(c) * 4 / 2) / (w * 4));
    std::string band;
    for (int top = 0; top < h; top += rowsPerBand) {
        const int rows = std::min(rowsPerBand, h - top);
        band.assign(size_t(rows) * size_t(w) * 4, '\0');
        auto *p = reinterpret_cast<uint32_t *>(band.data());
        for (int y = top; y < top + rows; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb rgb = coordColour(x, y);
                *p++ = uint32_t(qRed(rgb)) << rs | uint32_t(qGreen(rgb)) << gs
                    | uint32_t(qBlue(rgb)) << bs;
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(rows), 0,
                      int16_t(top), 0, screen->root_depth, uint32_t(band.size()),
                      reinterpret_cast<const uint8_t *>(band.data()));
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    // The background keeps its own reference; the pixmap id is not needed past this point.
    xcb_free_pixmap(c, pixmap);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return 0;
}

int closeWindow(const Display &display, xcb_window_t window)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = display.atom("WM_PROTOCOLS");
    event.data.data32[0] = display.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_void_cookie_t cookie = xcb_send_event_checked(
        display.conn(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    if (xcb_generic_error_t *error = xcb_request_check(display.conn(), cookie)) {
        std::fprintf(stderr, "e2e_pixel: cannot send to window 0x%x\n", window);
        std::free(error);
        return 1;
    }
    return 0;
}

long long monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

std::string atomName(const Display &display, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE)
        return "-";
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(display.conn(), xcb_get_atom_name(display.conn(), atom), nullptr));
    if (!reply || xcb_get_atom_name_name_length(reply.get()) == 0)
        return "-";
    return std::string(xcb_get_atom_name_name(reply.get()),
                       size_t(xcb_get_atom_name_name_length(reply.get())));
}

// XFixes must be asked for its version before any other of its requests.
bool initXFixes(const Display &display)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(display.conn(), &xcb_xfixes_id);
    if (!ext || !ext->present) {
        std::fprintf(stderr, "e2e_pixel: the X server has no XFixes\n");
        return false;
    }
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        display.conn(), xcb_xfixes_query_version(display.conn(), 4, 0), nullptr));
    if (!version || version->major_version < 2) {
        std::fprintf(stderr, "e2e_pixel: XFixes 2 or later is needed for cursor names\n");
        return false;
    }
    return true;
}

int printCursor(const Display &display)
{
    if (!initXFixes(display))
        return 1;
    xcb_connection_t *c = display.conn();
    XcbReply<xcb_xfixes_get_cursor_image_and_name_reply_t> reply(
        xcb_xfixes_get_cursor_image_and_name_reply(c, xcb_xfixes_get_cursor_image_and_name(c),
                                                   nullptr));
    if (!reply) {
        std::fprintf(stderr, "e2e_pixel: GetCursorImageAndName failed\n");
        return 1;
    }
    // FNV-1a over what makes the shape, so that two cursors of one look compare equal.
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (v >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    };
    mix(reply->width);
    mix(reply->height);
    mix(reply->xhot);
    mix(reply->yhot);
    const uint32_t *pixels = xcb_xfixes_get_cursor_image_and_name_cursor_image(reply.get());
    const int count = xcb_xfixes_get_cursor_image_and_name_cursor_image_length(reply.get());
    for (int i = 0; i < count; ++i)
        mix(pixels[i]);
    const int nameLength = xcb_xfixes_get_cursor_image_and_name_name_length(reply.get());
    const std::string name = nameLength > 0
        ? std::string(xcb_xfixes_get_cursor_image_and_name_name(reply.get()), size_t(nameLength))
        : std::string("-");
    std::printf("%u %016llx %s\n", reply->cursor_serial, (unsigned long long)hash, name.c_str());
    return 0;
}

int watchCursor(const Display &display, long ms)
{
    if (!initXFixes(display))
        return 1;
    xcb_connection_t *c = display.conn();
    xcb_xfixes_select_cursor_input(c, display.screen()->root,
                                   XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    // A round trip: the server has taken the selection before "watching" is printed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("watching\n");
    std::fflush(stdout);
    const uint8_t notify
        = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event + XCB_XFIXES_CURSOR_NOTIFY;
    const long long end = monotonicMs() + ms;
    for (long long now = monotonicMs(); now < end; now = monotonicMs()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == notify) {
                const auto *cursor = reinterpret_cast<xcb_xfixes_cursor_notify_event_t *>(event);
                std::printf("%lld %u %s\n", monotonicMs(), cursor->cursor_serial,
                            atomName(display, cursor->name).c_str());
                std::fflush(stdout);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 1;
        pollfd fd {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, int(std::min(end - now, 100LL)));
    }
    return 0;
}

} // namespace

// diff A B [X Y W H]: how many pixels of two pictures of one size differ, those in the
// rectangle left out; -1 when they cannot be read or their sizes differ.
int diffPictures(int argc, char *argv[])
{
    if (argc != 4 && argc != 8)
        return usage();
    QRect ignored;
    if (argc == 8) {
        long r[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (!parseInt(argv[4 + i], r[i]))
                return usage();
        }
        ignored = QRect(int(r[0]), int(r[1]), int(r[2]), int(r[3]));
    }
    const QImage a = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(QString::fromLocal8Bit(argv[3])).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        std::printf("-1\n");
        return 0;
    }
    long differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differ += !ignored.contains(x, y) && a.pixel(x, y) != b.pixel(x, y);
    }
    std::printf("%ld\n", differ);
    return 0;
}

// The compositing manager's selection of the display's screen, as such managers announce
// themselves.
int printCompositingManager(const Display &display)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(display.number());
    XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        display.conn(), xcb_get_selection_owner(display.conn(), display.atom(name.c_str())),
        nullptr));
    if (!reply)
        return 1;
    std::printf("%u\n", reply->owner);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "diff")
        return diffPictures(argc, argv);
    long v[4] = {};
    const int numbers = command == "pixel" ? 2
        : command == "grab"                ? 4
        : command == "pixels"              ? 4
        : command == "close"               ? 1
        : command == "coord-png"           ? 2
        : command == "coord-root"          ? 0
        : command == "cursor"              ? 0
        : command == "cursor-watch"        ? 1
        : command == "cm-owner"            ? 0
                                           : -1;
    if (numbers < 0 || argc < 2 + numbers)
        return usage();
    for (int i = 0; i < numbers; ++i) {
        if (!parseInt(argv[2 + i], v[i]))
            return usage();
    }

    if (command == "coord-png") {
        long left = 0, top = 0;
        // Past 4096 the colours come round again: a strip far wider than any screen, say.
        if (argc < 5 || v[0] <= 0 || v[1] <= 0 || v[0] > 32768 || v[1] > 32768
            || (argc >= 7 && (!parseInt(argv[5], left) || !parseInt(argv[6], top))) || left < 0
            || top < 0 || left + v[0] > 32768 || top + v[1] > 32768)
            return usage();
        if (!coordPicture(int(v[0]), int(v[1]), int(left), int(top))
                 .save(QString::fromLocal8Bit(argv[4]), "PNG")) {
            std::fprintf(stderr, "e2e_pixel: cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }

    Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "e2e_pixel: cannot open display\n");
        return 1;
    }
    const long screenW = display.screen()->width_in_pixels,
               screenH = display.screen()->height_in_pixels;

    if (command == "close")
        return closeWindow(display, xcb_window_t(v[0]));
    if (command == "coord-root")
        return coordRoot(display);
    if (command == "cursor")
        return printCursor(display);
    if (command == "cursor-watch")
        return v[0] > 0 ? watchCursor(display, v[0]) : usage();
    if (command == "cm-owner")
        return printCompositingManager(display);

    if (command == "pixel") {
        if (v[0] < 0 || v[1] < 0 || v[0] >= screenW || v[1] >= screenH) {
            std::fprintf(stderr, "e2e_pixel: point %ld,%ld is off the screen\n", v[0], v[1]);
            return 1;
        }
        const QImage image = grabRoot(display, int(v[0]), int(v[1]), 1, 1);
        if (image.isNull())
            return 1;
        const QRgb rgb = image.pixel(0, 0);
        std::printf("%d %d %d\n", qRed(rgb), qGreen(rgb), qBlue(rgb));
        return 0;
    }

    if (command == "pixels") {
        if (v[0] < 0 || v[1] < 0 || v[2] <= 0 || v[3] <= 0 || v[0] + v[2] > screenW
            || v[1] + v[3] > screenH) {
            std::fprintf(stderr, "e2e_pixel: rectangle %ld,%ld %ldx%ld is not on the screen\n",
                         v[0], v[1], v[2], v[3]);
            return 1;
        }
        const QImage image = grabRoot(display, int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        if (image.isNull())
            return 1;
        std::string out;
        out.reserve(std::size_t(image.width()) * std::size_t(image.height()) * 12);
        char line[16];
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb rgb = image.pixel(x, y);
                const int n = std::snprintf(line, sizeof line, "%d %d %d\n", qRed(rgb), qGreen(rgb),
                                            qBlue(rgb));
                out.append(line, std::size_t(n));
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }

    // grab: clip the rectangle to the screen so that a frame partly off screen still gives a
    // picture
    if (argc < 7)
        return usage();
    long x = v[0], y = v[1], w = v[2], h = v[3];
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, screenW - x);
    h = std::min(h, screenH - y);
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "e2e_pixel: rectangle is off the screen\n");
        return 1;
    }
    const QImage image = grabRoot(display, int(x), int(y), int(w), int(h));
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[6]), "PNG")) {
        std::fprintf(stderr, "e2e_pixel: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
