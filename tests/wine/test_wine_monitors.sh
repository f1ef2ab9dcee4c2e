#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The Windows program under Wine with a second monitor left of the primary, then one above it:
# Windows' virtual screen then starts at negative coordinates. The overlay covers both monitors
# and shows each its own picture, a click takes the exact pixel under it on either, the
# magnifier stays on the pointer's monitor, and the program goes on after the pick.
#
#   test_wine_monitors.sh PACKAGE/dapplewick.exe E2E_PIXEL
# One X screen split into two RandR monitors of 800 x 600, the first named the primary. Wine
# takes them from Xinerama (UseXRandR=N) rather than from RandR's one output.
E2E_SCREEN=1600x1200x24
# shellcheck source=wine_e2e.sh
source "$(dirname "$0")/wine_e2e.sh"
wine_e2e_prefix monitors
wine_reg_set 'HKCU\Software\Wine\X11 Driver' UseXRandR REG_SZ N
wine_reg_set 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD 96
e2e_start_x
# Without a window manager. Wine hands a window that covers a monitor to the window manager as
# a full-screen one, which openbox fits to one monitor (it has no _NET_WM_FULLSCREEN_MONITORS);
# Windows fits a window to no monitor.
e2e_stop_pid "$E2E_WM_PID"
E2E_WM_PID=
# Every pixel of the root names its own place (see e2e_coord_hex).
e2e__x "$E2E_PIXEL" coord-root || e2e_fatal "coord-root failed"
wine_e2e_package "$package"

OVERLAY=

# overlay_at "X Y W H": a window of the program's besides the main one stands exactly there.
overlay_at()
{
    local wid
    OVERLAY=
    for wid in $(lt_app_windows); do
        [[ $wid != "$E2E_WID" && "$(e2e_geometry "$wid")" == "$1" ]] && OVERLAY=$wid && return 0
    done
    return 1
}

overlay_gone() { [[ -z $OVERLAY ]] || ! e2e__x xwininfo -id "$OVERLAY" 2>/dev/null | grep -q IsViewable; }

coord_rgb()
{
    local hex
    hex=$(e2e_coord_hex "$1" "$2")
    printf '%d %d %d\n' "0x${hex:1:2}" "0x${hex:3:2}" "0x${hex:5:2}"
}

# magnifier_beside PX PY ACROSS DOWN: the magnifier shown for the pointer at PX,PY stands on
# that side of it (left or right, above or below), its blocks the pointer's neighbours (block 8,
# grid line 1, 20 from the pointer, 15 blocks: 136 pixels at scale 1, and a text line of 17
# below them); the block looked at is the one 5 left of the pointer.
magnifier_beside()
{
    local left=$(($1 + 21)) top=$(($2 + 21))
    [[ $3 == left ]] && left=$(($1 - 20 - 136))
    [[ $4 == above ]] && top=$(($2 - 20 - 136 - 17))
    [[ $(e2e_pixel $((left + 1 + 2 * 9 + 3)) $((top + 1 + 7 * 9 + 3))) == "$(coord_rgb $(($1 - 5)) "$2")" ]]
}

# desktop WHAT VIRTUAL "MONITOR..." "PICK..." "EDGE...": with the monitors as given (the first
# the primary), the overlay stands over VIRTUAL ("X Y W H", the union of the monitors), shows
# the picture of each monitor on that monitor, and a click at each "X,Y" of PICK takes that
# pixel; at each "X,Y,ACROSS,DOWN" of EDGE the magnifier stands on that side of the pointer.
desktop()
{
    local what=$1 virtual=$2 point px py across down want
    e2e_set_monitors "$3"
    # Wine reads the monitors when its server starts.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    E2E_APPLOG=$E2E_TMP/app.log
    e2e_run_app true
    for point in $4; do
        IFS=, read -r px py <<<"$point"
        want=$(e2e_coord_hex "$px" "$py")
        e2e_click_control PIPETTE
        e2e_expect e2e_wait_for 20 overlay_at "$virtual" || {
            e2e_log "$what: the program's windows: $(for w in $(lt_app_windows); do printf '%s ' "$(e2e_geometry "$w" | tr ' ' ,)"; done)"
            break
        }
        # Over the root, away from the main window: each monitor shows its own picture.
        e2e_expect_eq "$(coord_rgb "$px" "$py")" "$(e2e_pixel "$px" "$py")" "$what: the overlay at $px,$py"
        e2e_click "$px" "$py" 1
        e2e_expect e2e_wait_for 10 overlay_gone
        e2e_expect_eq "$want" "$(e2e_wait_clipboard "$want" 5)" "$what: pick at $px,$py"
    done
    for point in $5; do
        IFS=, read -r px py across down <<<"$point"
        e2e_click_control PIPETTE
        e2e_wait_for 20 overlay_at "$virtual" || continue
        e2e_move $((px + 1)) "$py"
        e2e_move "$px" "$py"
        e2e_expect e2e_wait_for 5 magnifier_beside "$px" "$py" "$across" "$down"
        e2e_key Escape
        e2e_expect e2e_wait_for 10 overlay_gone
    done
    # The program has its input back: the exit command ends it.
    lt_exit_by_menu 30
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "$what: exit status"
}

# Windows sees the virtual screen at (-800,0) and then at (0,-600); X at (0,0) both times.
desktop "a monitor left of the primary" "0 0 1600 600" "800x600+800+0 800x600+0+0" \
    "5,5 795,590 805,5 1590,590" "790,300,left,below 810,300,right,below"
desktop "a monitor above the primary" "0 0 800 1200" "800x600+0+600 800x600+0+0" \
    "5,5 790,595 5,605 790,1190" "400,590,right,above 400,610,right,below"
# At 144 dpi, where the overlay's logical place (each monitor's corner kept in device pixels,
# its size scaled) cannot say (-800,0) and 1600 x 600 exactly.
wine_reg_set 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD 144
e2e_set_layout_dpi 144
desktop "a monitor left of the primary at 144 dpi" "0 0 1600 600" "800x600+800+0 800x600+0+0" \
    "5,5 799,301 800,301 1599,599" ""
e2e_done
