#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; helpers run through e2e_wait_for look unreachable to shellcheck
# A screen pick under a real X server and window manager: the capture command covers the whole
# screen with the frozen picture (a window no window manager handles), a left click takes the
# colour under the pointer into the window and, with auto-copy on, the clipboard; a right click
# changes nothing; what appears on the screen after the capture began is not picked; and with
# always-on-top on, the window leaves the top layer while the overlay is open and returns after.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x
ROOT="10 0 255"
e2e__x xsetroot -solid '#0a00ff' || e2e_fatal "xsetroot failed"
e2e_start_app

# start_capture: the toolbar's pipette button, then wait for the overlay.
start_capture()
{
    e2e_click_area "${PIPETTE[@]}"
    e2e_wait_for 10 e2e_find_overlay || e2e_fatal "no overlay covered the screen"
    e2e_log "overlay $E2E_OVERLAY"
}

# click_overlay X Y BUTTON: a press on the overlay, which closes it.
click_overlay()
{
    e2e_click "$1" "$2" "$3"
    e2e_expect e2e_wait_for 5 e2e_overlay_gone
}

window_colour() { e2e_wait_area_pixel "${BG_LEFT[@]}" "$1" 3; }

# First start: white, auto-copy on.
e2e_expect_eq "255 255 255" "$(window_colour "255 255 255")" "white at start"
e2e_expect_eq "#FFFFFF" "$(e2e_wait_clipboard '#FFFFFF' 3)" "auto-copy on at start"

# The overlay: the whole screen, out of the window manager's hands (so out of the task bar
# too), showing the screen as it was.
start_capture
e2e_expect grep -q 'Override Redirect State: yes' < <(e2e__x xwininfo -id "$E2E_OVERLAY")
e2e_expect_eq "$ROOT" "$(e2e_pixel 5 5)" "overlay shows the root colour"
e2e_expect_eq "255 255 255" "$(e2e_area_pixel "${BG_LEFT[@]}")" "overlay shows the window where it was"

# The screen changes under the overlay; the pick takes the frozen colour all the same.
e2e__x xsetroot -solid '#00ff00'
click_overlay 5 5 1
e2e_expect_eq "$ROOT" "$(window_colour "$ROOT")" "window after the left click"
e2e_expect_eq "#0A00FF" "$(e2e_wait_clipboard '#0A00FF' 3)" "clipboard after the left click"

# A right click closes the overlay and changes nothing (the root is green now).
start_capture
e2e_expect_eq "0 255 0" "$(e2e_pixel 5 5)" "a new capture shows the screen as it is now"
click_overlay 5 5 3
sleep 0.3 # nothing to wait for: a wrong pick would show in this time
e2e_expect_eq "$ROOT" "$(e2e_area_pixel "${BG_LEFT[@]}")" "window after the right click"
e2e_expect_eq "#0A00FF" "$(e2e_clipboard)" "clipboard after the right click"

# The pixel under the pointer exactly: the window's left edge, beside the window manager's frame.
read -r ax ay < <(e2e_area_origin)
edge_y=$((ay + BG_LEFT[1]))
edge=$(e2e_pixel "$ax" "$edge_y")
beside=$(e2e_pixel $((ax - 1)) "$edge_y")
if [[ $edge != "$beside" ]]; then
    start_capture
    click_overlay "$ax" "$edge_y" 1
    e2e_expect_eq "$edge" "$(window_colour "$edge")" "the pixel at the pointer, not its neighbour"
else
    e2e_log "note: the window's edge and its frame look alike; exact-pixel check left out"
fi

# Always on top (on at a first start; 表示(&V), 常に手前に表示(&F) switches it).
lt_above || lt_menu alt+v f
e2e_expect e2e_wait_for 5 lt_above
start_capture
e2e_wait_for 5 lt_not_above
e2e_expect_eq "" "$(e2e_wm_state | grep -o _NET_WM_STATE_ABOVE)" "not above others while the overlay is open"
click_overlay 5 5 3
e2e_expect e2e_wait_for 5 lt_above

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
