// Times a program's start from the outside: from just before it is started to its first top-level
// window being mapped, and then to a chosen pixel of that window showing the expected colour
// (its first paint). Then reads the program's peak memory and ends it.
//
//   startup_probe X Y_FROM_BOTTOM R G B -- PROGRAM [ARGS...]
//
// prints one line "map_ms paint_ms vmhwm_kib". The pixel is given from the window's bottom edge
// because the menu bar's height depends on the font, while the area below it does not.
// The program runs in the current folder with the current environment ($DISPLAY).

#include <xcb/xcb.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Timeout = std::chrono::seconds(30);
// After the first paint the program may still be settling (fonts, deferred set-up); the peak
// memory is read after this pause so that it covers the whole start.
constexpr auto Settle = std::chrono::milliseconds(300);

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long vmHwmKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

const xcb_visualtype_t *findVisual(const xcb_screen_t *screen, xcb_visualid_t id)
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id)
                return v.data;
        }
    }
    return nullptr;
}

// The colour of one pixel of a mapped window as 0xRRGGBB; -1 when it cannot be read.
long windowPixel(xcb_connection_t *conn, const xcb_visualtype_t *visual, xcb_window_t window, int x,
                 int y)
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0U),
        nullptr);
    if (!reply)
        return -1;
    long result = -1;
    if (xcb_get_image_data_length(reply) >= 4) {
        const uint8_t *p = xcb_get_image_data(reply);
        uint32_t v = 0;
        if (xcb_get_setup(conn)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
            v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        else
            v = uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
        const long r = (v & visual->red_mask) >> std::countr_zero(visual->red_mask);
        const long g = (v & visual->green_mask) >> std::countr_zero(visual->green_mask);
        const long b = (v & visual->blue_mask) >> std::countr_zero(visual->blue_mask);
        result = r << 16 | g << 8 | b;
    }
    std::free(reply);
    return result;
}

void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int fail(pid_t pid, const char *what)
{
    std::fprintf(stderr, "startup_probe: %s\n", what);
    if (pid > 0)
        endChild(pid);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
        std::fprintf(stderr, "usage: startup_probe X Y_FROM_BOTTOM R G B -- PROGRAM [ARGS...]\n");
        return 2;
    }
    const int px = std::atoi(argv[1]);
    const int pyFromBottom = std::atoi(argv[2]);
    const long expected = std::atol(argv[3]) << 16 | std::atol(argv[4]) << 8 | std::atol(argv[5]);

    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        return fail(0, "cannot open display");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    // Hear of every new top-level window; the window manager keeps the redirect, we only listen.
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &rootMask);
    // A round trip, so the server has the mask before the program can create anything.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return fail(0, "fork failed");
    if (pid == 0) {
        execvp(argv[7], argv + 7);
        std::perror("startup_probe: exec");
        _exit(127);
    }

    // Wait for a new, ordinary top-level window to be mapped.
    std::set<xcb_window_t> created;
    xcb_window_t window = XCB_WINDOW_NONE;
    double mapMs = 0;
    while (window == XCB_WINDOW_NONE) {
        if (Clock::now() - start > Timeout)
            return fail(pid, "no window mapped in time");
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return fail(0, "the program exited before mapping a window");
        xcb_generic_event_t *event = xcb_poll_for_event(conn);
        if (!event) {
            if (xcb_connection_has_error(conn))
                return fail(pid, "lost the display");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            auto *create = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (!create->override_redirect) {
                created.insert(create->window);
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(conn, create->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(conn);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (created.count(map->window) && !map->override_redirect) {
                window = map->window;
                mapMs = msSince(start);
            }
            break;
        }
        default:
            break;
        }
        std::free(event);
    }

    xcb_get_geometry_reply_t *geometry
        = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    if (!geometry || !attributes)
        return fail(pid, "the window went away");
    const xcb_visualtype_t *visual = findVisual(screen, attributes->visual);
    const int y = geometry->height - pyFromBottom;
    std::free(geometry);
    std::free(attributes);
    if (!visual || y < 0)
        return fail(pid, "cannot read this window's pixels");

    // Painted: the pixel shows the expected colour.
    double paintMs = 0;
    for (;;) {
        if (windowPixel(conn, visual, window, px, y) == expected) {
            paintMs = msSince(start);
            break;
        }
        if (Clock::now() - start > Timeout)
            return fail(pid, "the window never showed the expected colour");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    std::this_thread::sleep_for(Settle);
    const long hwm = vmHwmKib(pid);
    endChild(pid);
    xcb_disconnect(conn);
    std::printf("%.1f %.1f %ld\n", mapMs, paintMs, hwm);
    return 0;
}
