#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; indirect calls
# The screen pick on a Wayland desktop (headless sway with XWayland), where the X root holds
# nothing of other windows and the picture has to come from the compositor: its own copy of
# each output (wlroots' screencopy) or, out of reach of that, the Screenshot portal. The output
# shows a coordinate picture, so a picked colour tells exactly which pixel was taken.
#   - With the compositor's own copy, on a bus with no portal at all (so nothing else can have
#     given the picture): the capture command (toolbar or menu) covers the whole screen with
#     the screen's picture; a left click takes the pixel under the pointer into the window and
#     the clipboard, exactly, up to the last one; a right click or Escape takes nothing; what
#     changes on the screen after the command is not picked, and the next capture sees it; the
#     readout over the status bar is, pixel for pixel, the status text that follows; the
#     outputs' shared buffers are mapped while the overlay is open and gone once it closes.
#   - Through the portal (the program given no Wayland display, so it cannot ask the
#     compositor itself): the same picks exact, and the portal's file gone once read.
#   - At output scale 2 (XWayland's root is half the picture's size, each root pixel a block of
#     2 x 2 device pixels) a click takes exactly the top-left device pixel of the point's
#     block, and the keys reach the other three (and step across blocks): the arrow keys move
#     one device pixel, Return takes it, and so does a click on the block the keys moved in;
#     through the compositor's own copy with the portal there and never asked, and through
#     the portal.
#   - With no Screenshot portal on the bus (the portal without a backend that has one, or no
#     portal at all) and no way to the compositor's copy, the command says so in a box,
#     covers nothing, and the program goes on.
#   - With a portal that takes the request and never answers, the program waits without
#     freezing: it takes no second command meanwhile, Escape cancels the request (the portal
#     is told) with no box, and the close box ends the program as always, settings saved.
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_init "$@"
wl_start_desktop sway

area_is() { [[ $(wl_area_hex "${BG_LEFT[@]}") == "$1" ]]; }
screen_is_not() { [[ $(wl_screen_hex "$1" "$2") != "$3" ]]; }

# expect_unchanged HEX NOT WHAT: nothing taken: the colour never becomes NOT (what a pick
# would have given) within a second, and window and clipboard still hold HEX.
expect_unchanged()
{
    e2e_expect_eq "" "$(e2e_wait_for 1 area_is "$2" && echo "became $2")" "$3: no pick"
    e2e_expect_eq "$1" "$(wl_area_hex "${BG_LEFT[@]}")" "$3: window"
    e2e_expect_eq "$1" "$(e2e_clipboard)" "$3: clipboard"
}

# watch_portal: every call of the Screenshot portal on the bus from now on, written down
# (portal_calls counts them).
watch_portal()
{
    : >"$WL_TMP/portal-calls.log"
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP/bus" dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" \
        "type='method_call',interface='org.freedesktop.portal.Screenshot'" >"$WL_TMP/portal-calls.log" 2>&1 &
    WATCH_PID=$!
    e2e_wait_for 5 grep -q NameAcquired "$WL_TMP/portal-calls.log" || e2e_fatal "cannot watch the bus: $(cat "$WL_TMP/portal-calls.log")"
}
portal_calls() { grep -c 'member=Screenshot' "$WL_TMP/portal-calls.log"; }

# --- the compositor's own copy --------------------------------------------------------------

wl_start_bus portal
PICKS=( # how x y: the corners, the middle, and a point where x / 256 and y / 256 are both 1
    "button 5 5"
    "menu 1000 500"
    "button 1919 1079"
    "button 257 300"
)
# The desktop first: a bare portal call answers, and its picture is the coordinate picture.
points=()
for row in "${PICKS[@]}"; do
    read -r _ x y <<<"$row"
    points+=("$x,$y")
done
wl_check_portal_picture "${points[@]}"
# From here on no portal at all: every picture is the compositor's own copy.
wl_start_bus empty

wl_launch_app
wl_place_app_top_right
e2e_expect_eq "#FFFFFF" "$(wl_window_colour '#FFFFFF')" "white at a first start"

last='#FFFFFF'
for row in "${PICKS[@]}"; do
    read -r how x y <<<"$row"
    wl_clear_of_app "$x" "$y"
    hex=$(e2e_coord_hex "$x" "$y")
    wl_start_capture "$how" "($x,$y) by $how" || continue
    e2e_expect_eq "$hex" "$(e2e_wait_output "$hex" 5 wl_screen_hex "$x" "$y")" "($x,$y) by $how: the overlay shows the picture"
    wl_click_overlay "$x" "$y" 1
    wl_expect_picked "$hex" "($x,$y) by $how"
    last=$hex
done
# The outputs' shared buffers are the pick's: mapped while the overlay is open, gone with it.
copies() { grep -c 'memfd:dapplewick-screen' "/proc/$E2E_PID/maps"; }
if wl_start_capture button "the shared buffers"; then
    e2e_expect test "$(copies)" -ge 1
    e2e_key Escape
    e2e_expect e2e_wait_for 5 e2e_overlay_gone
    e2e_expect_eq 0 "$(copies)" "the shared buffers given back when the pick ends"
fi

# The readout over the status bar is the status text that follows the pick, pixel for pixel,
# as the compositor shows both (the texts' insides, the second as far as the window reaches).
READOUT_AT=(400 700)
wl_clear_of_app "${READOUT_AT[@]}"
read -r ox oy < <(e2e_area_origin)
tx=$((ox + SBAR_PANEL1_TEXT[0] + 4)) ty=$((oy + SBAR_TOP + SBAR_PANEL1_TEXT[2] + 1))
texts_box="$tx,$ty $((AREA_WIDTH - 2 - SBAR_PANEL1_TEXT[0] - 4 + 1))x$((SBAR_PANEL1_TEXT[3] - SBAR_PANEL1_TEXT[2] - 3 + 1))"
texts_now() { timeout 10 grim -g "$texts_box" -t ppm "$WL_TMP/texts-now.ppm" 2>/dev/null; }
texts_as_during() { texts_now && cmp -s "$WL_TMP/texts-during.ppm" "$WL_TMP/texts-now.ppm"; }
# The swatch as the screen shows it (the overlay's readout over the window).
swatch_shows() { [[ $(wl_screen_hex $((ox + SWATCH[0])) $((oy + SWATCH[1]))) == "$1" ]]; }
hex=$(e2e_coord_hex "${READOUT_AT[@]}")
if wl_start_capture button "readout"; then
    e2e_move $((READOUT_AT[0] + 1)) "${READOUT_AT[1]}"
    e2e_move "${READOUT_AT[@]}"
    e2e_expect e2e_wait_for 5 swatch_shows "$hex"
    texts_now && mv "$WL_TMP/texts-now.ppm" "$WL_TMP/texts-during.ppm"
    wl_click_overlay "${READOUT_AT[@]}" 1
    wl_expect_picked "$hex" "the readout's pick"
    e2e_expect e2e_wait_for 5 texts_as_during
    last=$hex
fi

# A right click and Escape close the overlay and take nothing.
NO_PICK=(600 900)
wl_clear_of_app "${NO_PICK[@]}"
if wl_start_capture button "right click"; then
    wl_click_overlay "${NO_PICK[@]}" 3
    expect_unchanged "$last" "$(e2e_coord_hex "${NO_PICK[@]}")" "right click"
fi
if wl_start_capture menu "Escape"; then
    e2e_move "${NO_PICK[@]}"
    e2e_key Escape
    e2e_expect e2e_wait_for 5 e2e_overlay_gone
    expect_unchanged "$last" "$(e2e_coord_hex "${NO_PICK[@]}")" "Escape"
fi

# The screen changes under the overlay (the background turns solid): the overlay keeps the
# picture of the moment of the command, and the pick comes from it. The next capture sees the
# screen as it is then.
SOLID='#0A00FF'
FROZEN=(700 800)
wl_clear_of_app "${FROZEN[@]}"
hex=$(e2e_coord_hex "${FROZEN[@]}")
if wl_start_capture button "frozen picture"; then
    wl_set_background "$SOLID"
    e2e_expect_eq "" "$(e2e_wait_for 1 screen_is_not "${FROZEN[@]}" "$hex" && wl_screen_hex "${FROZEN[@]}")" \
        "the overlay keeps its picture while the screen changes"
    wl_click_overlay "${FROZEN[@]}" 1
    wl_expect_picked "$hex" "a pick after the screen changed"
else
    wl_set_background "$SOLID"
fi
e2e_wait_for 5 wl__screen_is "${FROZEN[@]}" "$SOLID" || e2e_fatal "the background did not turn $SOLID"
if wl_start_capture menu "next capture"; then
    e2e_expect_eq "$SOLID" "$(wl_screen_hex "${FROZEN[@]}")" "the next capture shows the screen as it is now"
    wl_click_overlay "${FROZEN[@]}" 1
    wl_expect_picked "$SOLID" "a pick from the next capture"
fi

# Always on top: sway has no layer above all others (_NET_WM_STATE_ABOVE is not in
# _NET_SUPPORTED), yet the menu item still works as a setting and nothing breaks.
if xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_ABOVE; then
    e2e_log "note: this compositor offers always-on-top after all"
fi
windows=$(e2e_app_windows | wc -l)
e2e_activate
e2e_key alt+v
e2e_wait_for 5 e2e__more_windows "$windows" || e2e_log "no menu popup after alt+v"
e2e_key f
e2e_expect kill -0 "$E2E_PID"
e2e_expect_eq "$SOLID" "$(wl_area_hex "${BG_LEFT[@]}")" "the window after always-on-top was switched off"

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_expect grep -qx 'WindowFront=0' "$E2E_APPDIR/Dapplewick.ini"

# --- the portal -----------------------------------------------------------------------------

wl_start_bus portal
wl_show_picture coord
wl_launch_app x-only
wl_place_app_top_right
for row in "${PICKS[@]}"; do
    read -r how x y <<<"$row"
    wl_expect_pick "$how" "$x" "$y"
done
# The portal's shot (the wlr backend writes /tmp/out.png) is the program's to remove once read.
e2e_expect_eq "" "$(find /tmp -maxdepth 1 -name out.png -newer "$WL_STARTED_AT")" "the portal's file removed after the picks"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "the portal: exit status after close"

# --- output scale 2 -------------------------------------------------------------------------

wl_set_scale 2
wl_show_picture coord
# The compositor's own copy, though the portal is there: it is never asked.
watch_portal
wl_launch_app
wl_place_app_top_right
wl_expect_scale2_picks
e2e_expect_eq 0 "$(portal_calls)" "scale 2: no portal call beside the compositor's own copy"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "scale 2: exit status after close"
# And the portal's picture, one call a pick (the watch itself seen to work).
wl_launch_app x-only
wl_place_app_top_right
wl_expect_scale2_picks
e2e_expect test "$(portal_calls)" -ge 8
e2e_stop_pid "$WATCH_PID"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "scale 2, the portal: exit status after close"
wl_set_scale 1

# --- no Screenshot portal -------------------------------------------------------------------


for kind in no-screenshot empty; do
    wl_start_bus "$kind"
    # The fixture itself: a bare call must fail here, or this case tests nothing.
    wl_probe screenshot >/dev/null
    status=$?
    ((status == 3)) || e2e_fatal "$kind: a bare portal Screenshot call did not fail (status $status)"
    wl_launch_app x-only
    # Twice, so the command is seen to work again after the box.
    for how in button menu; do
        e2e_capture_command "$how"
        # Whichever comes first: an overlay ends the wait as a box does, a failure at once.
        if ! e2e_wait_for 10 wl_box_or_overlay || ! wl_find_box; then
            ((++E2E_FAILURES))
            e2e_log "FAIL: $kind, $how: no box titled $WL_BOX_TITLE ($(wl_overlay_state))"
            ! e2e_find_overlay || e2e_key Escape
            continue
        fi
        e2e_expect_eq "no overlay" "$(wl_overlay_state)" "$kind, $how: a box, and nothing covers the screen"
        # sway gives a new window the focus, so the user can answer at once.
        e2e_expect e2e_wait_for 5 e2e__active "$WL_BOX" || e2e_activate "$WL_BOX"
        e2e_key Return
        e2e_expect e2e_wait_for 5 wl_box_gone
    done
    e2e_expect_eq "no overlay" "$(wl_overlay_state)" "$kind: nothing covers the screen after the box"
    e2e_expect e2e_close_app 10
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "$kind: exit status after close"
done

# --- a portal that never answers ------------------------------------------------------------

wl_start_bus empty
SILENT=$WL_TMP/silent-portal.out
env DAPPLEWICK_E2E_DESKTOP="$WL_TMP/bus" "$WL_PROBE" silent-portal >"$SILENT" 2>&1 &
e2e_wait_for 10 grep -qx ready "$SILENT" || e2e_fatal "the silent portal did not start: $(cat "$SILENT")"
requested() { (($(grep -c '^requested ' "$SILENT") >= $1)); }
closed() { grep -qx "closed $(grep '^requested ' "$SILENT" | sed -n "${1}s/^requested //p")" "$SILENT"; }
wl_launch_app x-only
wl_place_app_top_right
e2e_capture_command button
e2e_expect e2e_wait_for 10 requested 1
# The window is alive and holds input back: a second command while it waits asks nothing.
e2e_capture_command button
e2e_expect_eq "" "$(e2e_wait_for 1 requested 2 && echo "a second request")" "no second request meanwhile"
e2e_activate
e2e_key Escape
e2e_expect e2e_wait_for 5 closed 1
e2e_expect_eq "" "$(e2e_wait_for 2 wl_box_or_overlay && wl_overlay_state)" "after Escape: no box, no overlay"
e2e_expect kill -0 "$E2E_PID"
# Once more, and the close box during the wait.
e2e_capture_command menu
e2e_expect e2e_wait_for 10 requested 2
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "the close box during the wait: exit status"
e2e_expect e2e_wait_for 5 closed 2
e2e_expect test -s "$E2E_APPDIR/Dapplewick.ini"

e2e_done
