#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; indirect calls
# The screen pick on a Wayland desktop (headless sway with XWayland), where the X root holds
# nothing of other windows and the picture has to come from the Screenshot portal. The output
# shows a coordinate picture, so a picked colour tells exactly which pixel was taken.
#   - With the portal: the capture command (toolbar or menu) covers the whole screen with the
#     screen's picture; a left click takes the pixel under the pointer into the window and the
#     clipboard, exactly, up to the last one; a right click or Escape takes nothing; what
#     changes on the screen after the command is not picked, and the next capture sees it;
#     the readout over the status bar is, pixel for pixel, the status text that follows.
#   - At output scale 2 (XWayland's root is half the picture's size) a click takes the
#     picture's pixels of the point, not those at the point's own coordinates.
#   - With no Screenshot portal on the bus (the portal without a backend that has one, or no
#     portal at all) the command says so in a box, covers nothing, and the program goes on.
# shellcheck source=wayland_lib.sh
source "$(dirname "$0")/wayland_lib.sh"
wl_init "$@"
wl_start_desktop

# place_app_top_right: the window out of the way of every point picked, its place read back.
place_app_top_right()
{
    local x y w h
    read -r x y w h < <(wl_geometry)
    wl_place_app $((WL_ROOT_W - w - 20)) 20
    read -r APP_X APP_Y APP_W APP_H < <(wl_geometry)
}

# clear_of_app X Y: the point is not on the program's window (which the picture shows too).
clear_of_app()
{
    ((!($1 >= APP_X && $1 < APP_X + APP_W && $2 >= APP_Y && $2 < APP_Y + APP_H))) \
        || e2e_fatal "($1,$2) lies under the program's window at $APP_X,$APP_Y ${APP_W}x$APP_H"
}

# start_capture HOW WHAT: the command, then the overlay; a failure of WHAT when none shows.
start_capture()
{
    wl_capture_command "$1"
    e2e_wait_for 10 wl_find_overlay && return 0
    ((++E2E_FAILURES))
    e2e_log "FAIL: $2: no overlay covered the screen after the capture command ($1)"
    return 1
}

# click_overlay X Y BUTTON: a press on the overlay, which closes it.
click_overlay()
{
    wl_click "$1" "$2" "$3"
    e2e_expect e2e_wait_for 5 wl_overlay_gone
}

window_colour() { wl_wait_area_hex "${BG_LEFT[@]}" "$1" 3; }
area_is() { [[ $(wl_area_hex "${BG_LEFT[@]}") == "$1" ]]; }
screen_is_not() { [[ $(wl_screen_hex "$1" "$2") != "$3" ]]; }

# expect_picked HEX WHAT: the window and, auto-copy being on at a first start, the clipboard
# (set with the colour, so by then it has had its time).
expect_picked()
{
    e2e_expect_eq "$1" "$(window_colour "$1")" "$2: window"
    e2e_expect_eq "$1" "$(wl_wait_clipboard "$1" 1)" "$2: clipboard"
}

# expect_unchanged HEX NOT WHAT: nothing taken: the colour never becomes NOT (what a pick
# would have given) within a second, and window and clipboard still hold HEX.
expect_unchanged()
{
    e2e_expect_eq "" "$(e2e_wait_for 1 area_is "$2" && echo "became $2")" "$3: no pick"
    e2e_expect_eq "$1" "$(wl_area_hex "${BG_LEFT[@]}")" "$3: window"
    e2e_expect_eq "$1" "$(wl_clipboard)" "$3: clipboard"
}

# --- with the portal ------------------------------------------------------------------------

wl_start_bus portal
PICKS=( # how x y: the corners, the middle, and a point where x / 256 and y / 256 are both 1
    "button 5 5"
    "menu 1000 500"
    "button 1919 1079"
    "button 257 300"
)
# The desktop first: a bare portal call answers, and its picture is the coordinate picture.
points=() want=()
for row in "${PICKS[@]}"; do
    read -r _ x y <<<"$row"
    points+=("$x,$y")
    want+=("$(e2e_coord_hex "$x" "$y")")
done
shot=$(wl_probe screenshot "${points[@]}") || e2e_fatal "a bare portal Screenshot call failed: $shot"
e2e_log "bare portal call: $(grep answer_ms <<<"$shot")"
[[ $(grep '^#' <<<"$shot" | tr '\n' ' ') == "${want[*]} " ]] \
    || e2e_fatal "the portal's picture is not the coordinate picture: $shot"

wl_launch_app
place_app_top_right
e2e_expect_eq "#FFFFFF" "$(window_colour '#FFFFFF')" "white at a first start"

last='#FFFFFF'
for row in "${PICKS[@]}"; do
    read -r how x y <<<"$row"
    clear_of_app "$x" "$y"
    hex=$(e2e_coord_hex "$x" "$y")
    start_capture "$how" "($x,$y) by $how" || continue
    e2e_expect_eq "$hex" "$(wl_screen_hex "$x" "$y")" "($x,$y) by $how: the overlay shows the picture"
    click_overlay "$x" "$y" 1
    expect_picked "$hex" "($x,$y) by $how"
    last=$hex
done

# The readout over the status bar is the status text that follows the pick, pixel for pixel,
# as the compositor shows both (the texts' insides, the second as far as the window reaches).
READOUT_AT=(400 700)
clear_of_app "${READOUT_AT[@]}"
read -r tx ty < <(wl_area_point $((SBAR_PANEL1_TEXT[0] + 4)) $((SBAR_TOP + SBAR_PANEL1_TEXT[2] + 1)))
texts_box="$tx,$ty $((AREA_WIDTH - 2 - SBAR_PANEL1_TEXT[0] - 4 + 1))x$((SBAR_PANEL1_TEXT[3] - SBAR_PANEL1_TEXT[2] - 3 + 1))"
texts_now() { timeout 10 grim -g "$texts_box" -t ppm "$WL_TMP/texts-now.ppm" 2>/dev/null; }
texts_as_during() { texts_now && cmp -s "$WL_TMP/texts-during.ppm" "$WL_TMP/texts-now.ppm"; }
swatch_shows() { [[ $(wl_area_hex "${SWATCH[@]}") == "$1" ]]; }
hex=$(e2e_coord_hex "${READOUT_AT[@]}")
if start_capture button "readout"; then
    wl_move $((READOUT_AT[0] + 1)) "${READOUT_AT[1]}"
    wl_move "${READOUT_AT[@]}"
    e2e_expect e2e_wait_for 5 swatch_shows "$hex"
    texts_now && mv "$WL_TMP/texts-now.ppm" "$WL_TMP/texts-during.ppm"
    click_overlay "${READOUT_AT[@]}" 1
    expect_picked "$hex" "the readout's pick"
    e2e_expect e2e_wait_for 5 texts_as_during
    last=$hex
fi

# A right click and Escape close the overlay and take nothing.
NO_PICK=(600 900)
clear_of_app "${NO_PICK[@]}"
if start_capture button "right click"; then
    click_overlay "${NO_PICK[@]}" 3
    expect_unchanged "$last" "$(e2e_coord_hex "${NO_PICK[@]}")" "right click"
fi
if start_capture menu "Escape"; then
    wl_move "${NO_PICK[@]}"
    wl_key Escape
    e2e_expect e2e_wait_for 5 wl_overlay_gone
    expect_unchanged "$last" "$(e2e_coord_hex "${NO_PICK[@]}")" "Escape"
fi

# The screen changes under the overlay (the background turns solid): the overlay keeps the
# picture of the moment of the command, and the pick comes from it. The next capture sees the
# screen as it is then.
SOLID='#0A00FF'
FROZEN=(700 800)
clear_of_app "${FROZEN[@]}"
hex=$(e2e_coord_hex "${FROZEN[@]}")
if start_capture button "frozen picture"; then
    wl_set_background "$SOLID"
    e2e_expect_eq "" "$(e2e_wait_for 1 screen_is_not "${FROZEN[@]}" "$hex" && wl_screen_hex "${FROZEN[@]}")" \
        "the overlay keeps its picture while the screen changes"
    click_overlay "${FROZEN[@]}" 1
    expect_picked "$hex" "a pick after the screen changed"
else
    wl_set_background "$SOLID"
fi
e2e_wait_for 5 wl__screen_is "${FROZEN[@]}" "$SOLID" || e2e_fatal "the background did not turn $SOLID"
if start_capture menu "next capture"; then
    e2e_expect_eq "$SOLID" "$(wl_screen_hex "${FROZEN[@]}")" "the next capture shows the screen as it is now"
    click_overlay "${FROZEN[@]}" 1
    expect_picked "$SOLID" "a pick from the next capture"
fi

# Always on top: sway has no layer above all others (_NET_WM_STATE_ABOVE is not in
# _NET_SUPPORTED), yet the menu item still works as a setting and nothing breaks.
if xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_ABOVE; then
    e2e_log "note: this compositor offers always-on-top after all"
fi
windows=$(wl_app_windows | wc -l)
wl_activate
wl_key alt+v
e2e_wait_for 5 wl__more_windows "$windows" || e2e_log "no menu popup after alt+v"
wl_key f
e2e_expect kill -0 "$WL_PID"
e2e_expect_eq "$SOLID" "$(wl_area_hex "${BG_LEFT[@]}")" "the window after always-on-top was switched off"

e2e_expect wl_close_app 10
e2e_expect_eq 0 "$WL_EXIT_STATUS" "exit status after close"
e2e_expect grep -qx 'WindowFront=0' "$WL_APPDIR/Dapplewick.ini"

# --- output scale 2 -------------------------------------------------------------------------

wl_set_scale 2
wl_show_picture coord
wl_launch_app
place_app_top_right
for point in "5 5" "300 400" "$((WL_ROOT_W - 1)) $((WL_ROOT_H - 1))"; do
    read -r x y <<<"$point"
    clear_of_app "$x" "$y"
    start_capture button "scale 2: ($x,$y)" || continue
    click_overlay "$x" "$y" 1
    # Any device pixel of the point's 2 x 2 block is right; the point's own coordinates are not.
    block=" "
    for d in "0 0" "1 0" "0 1" "1 1"; do
        read -r dx dy <<<"$d"
        block+="$(e2e_coord_hex $((2 * x + dx)) $((2 * y + dy))) "
    done
    seen=$(wl_wait_clipboard "$(e2e_coord_hex $((2 * x)) $((2 * y)))" 3)
    e2e_expect_eq "in the block" "$([[ $block == *" $seen "* ]] && echo "in the block" || echo "$seen, not one of$block")" \
        "scale 2: ($x,$y) takes the picture's pixels at ($((2 * x)),$((2 * y)))"
    e2e_expect_eq "$seen" "$(window_colour "$seen")" "scale 2: ($x,$y): window"
done
e2e_expect wl_close_app 10
e2e_expect_eq 0 "$WL_EXIT_STATUS" "scale 2: exit status after close"
wl_set_scale 1

# --- no Screenshot portal -------------------------------------------------------------------

BOX_TITLE='画面上の色を取得'
BOX=
find_box()
{
    local wid
    BOX=
    for wid in $(timeout 10 xdotool search --onlyvisible --name "^$BOX_TITLE\$" 2>/dev/null); do
        if [[ $(timeout 10 xdotool getwindowpid "$wid" 2>/dev/null) == "$WL_PID" ]]; then
            BOX=$wid
            return 0
        fi
    done
    return 1
}
box_gone() { ! find_box; }
box_or_overlay() { find_box || wl_find_overlay; }
overlay_state() { wl_find_overlay && echo "overlay $WL_OVERLAY" || echo "no overlay"; }

for kind in no-screenshot empty; do
    wl_start_bus "$kind"
    # The fixture itself: a bare call must fail here, or this case tests nothing.
    wl_probe screenshot >/dev/null
    status=$?
    ((status == 3)) || e2e_fatal "$kind: a bare portal Screenshot call did not fail (status $status)"
    wl_launch_app
    # Twice, so the command is seen to work again after the box.
    for how in button menu; do
        wl_capture_command "$how"
        # Whichever comes first: an overlay ends the wait as a box does, a failure at once.
        if ! e2e_wait_for 10 box_or_overlay || ! find_box; then
            ((++E2E_FAILURES))
            e2e_log "FAIL: $kind, $how: no box titled $BOX_TITLE ($(overlay_state))"
            ! wl_find_overlay || wl_key Escape
            continue
        fi
        e2e_expect_eq "no overlay" "$(overlay_state)" "$kind, $how: a box, and nothing covers the screen"
        # sway gives a new window the focus, so the user can answer at once.
        e2e_expect e2e_wait_for 5 wl__active "$BOX" || wl_activate "$BOX"
        wl_key Return
        e2e_expect e2e_wait_for 5 box_gone
    done
    e2e_expect_eq "no overlay" "$(overlay_state)" "$kind: nothing covers the screen after the box"
    e2e_expect wl_close_app 10
    e2e_expect_eq 0 "$WL_EXIT_STATUS" "$kind: exit status after close"
done

e2e_done
