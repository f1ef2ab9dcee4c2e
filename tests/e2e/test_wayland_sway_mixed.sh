#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # optional arguments
# The screen pick on sway with two outputs of different scales: one at scale 1, and to its
# right one at scale 2. XWayland's root has their logical layout (1920 x 1080 beside 960 x 540:
# 2880 x 1080); each output shows its own part of the coordinate picture at its own device
# resolution, so a picked colour tells exactly which device pixel of which output was taken.
# No portal is on the bus: every picture is the compositor's own copy of each output.
#   - The overlay shows, and a click takes, exactly the pixel under the pointer on the output at
#     scale 1, and the top-left device pixel of the point's 2 x 2 block on the one at scale 2,
#     at their corners and inside, the very last pixel of each among them.
#   - The arrow keys step one device pixel of the output the pointer is on; Right at the last
#     column of the first output goes on to the first device pixel of the second, Left at the
#     first column of the second back to the last of the first; where nothing lies beyond
#     (below the smaller output, right of the first one where the second is not as tall) the
#     step stays on its output. Return takes the pixel, and so does a click on the block the
#     keys left the pointer on.
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_init "$@"
wl_start_desktop sway 1 2
((WL_ROOT_W == WL_OUTPUT_W + WL_OUTPUT_W / 2 && WL_ROOT_H == WL_OUTPUT_H)) \
    || e2e_fatal "XWayland's root is ${WL_ROOT_W}x$WL_ROOT_H, not the two outputs' logical layout"
wl_start_bus empty

wl_launch_app
wl_place_app_top_right

# expect_device_pick X Y KEYS TX TY DX DY HOW: the capture command, the pointer on root point
# (X,Y), the keys (none: "-"; several: separated by commas), then a left click there (HOW
# click) or Return (HOW return): window and clipboard hold exactly the device pixel that
# wl_device_hex TX TY DX DY names.
expect_device_pick()
{
    local x=$1 y=$2 keys=$3 hex what shown
    hex=$(wl_device_hex "$4" "$5" "$6" "$7")
    what="($x,$y), keys $keys, $8"
    wl_clear_of_app "$x" "$y"
    wl_start_capture button "$what" || return 1
    # What the overlay shows there is what a click takes. (Mapped is not yet painted.)
    shown=$(wl_device_hex "$x" "$y")
    e2e_expect_eq "$shown" "$(e2e_wait_output "$shown" 5 wl_window_hex "$E2E_OVERLAY" "$x" "$y")" "$what: the overlay shows the picture"
    e2e_move $((x == 0 ? 1 : x - 1)) "$y"
    e2e_move "$x" "$y"
    # shellcheck disable=SC2086  # the keys, one word each
    [[ $keys == - ]] || e2e_key ${keys//,/ }
    if [[ $8 == click ]]; then
        wl_click_overlay "$x" "$y" 1
    else
        e2e_key Return
        e2e_expect e2e_wait_for 5 e2e_overlay_gone
    fi
    e2e_expect_eq "$hex" "$(e2e_wait_clipboard "$hex" 3)" "$what: clipboard"
    e2e_expect_eq "$hex" "$(wl_window_colour "$hex")" "$what: window"
}

last_x=$((WL_ROOT_W - 1)) last_y=$((WL_OUTPUT_H / 2 - 1))
for row in \
    "5 5 - 5 5 0 0 click" "1000 500 - 1000 500 0 0 click" "1919 1079 - 1919 1079 0 0 click" \
    "1920 0 - 1920 0 0 0 click" "2400 300 - 2400 300 0 0 click" "$last_x $last_y - $last_x $last_y 0 0 click" \
    "1000 500 Right 1000 500 1 0 return" "1000 500 Up,Left 1000 500 -1 -1 return" \
    "2400 300 Right 2400 300 1 0 return" "2400 300 Down 2400 300 0 1 return" \
    "2400 300 Left 2400 300 -1 0 return" "2400 300 Down,Right 2400 300 1 1 click" \
    "$last_x $last_y Right,Down $last_x $last_y 1 1 return" \
    "1919 300 Right 1920 300 0 0 return" "1920 300 Left 1919 300 0 0 return" \
    "1919 300 Right,Right 1920 300 1 0 return" "1920 300 Right,Left,Left 1919 300 0 0 return" \
    "1919 800 Right 1919 800 0 0 return" "2400 $last_y Down,Down 2400 $last_y 0 1 return"; do
    # shellcheck disable=SC2086  # the row's words
    expect_device_pick $row
done

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
