// Leaks one X reply on purpose, so that the sanitizer run can show it reports such a leak
// with the project's own suppression list in force (check_leak_report.sh).

#include <xcb/xcb.h>

#include <cstdio>

int main()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("leak_probe: cannot open the display\n", stderr);
        return 2;
    }
    // The reply is never freed.
    xcb_get_input_focus_reply_t *reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::printf("focus %u\n", reply ? reply->focus : 0u);
    xcb_disconnect(connection);
    return 0;
}
