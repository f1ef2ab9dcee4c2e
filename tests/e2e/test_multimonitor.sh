#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# Two monitors side by side (one 3840 x 1080 X screen made into two RandR monitors of
# 1920 x 1080, the left one the primary): the capture command's overlay covers both and holds
# the pointer and the keyboard, a left click takes the exact pixel under it on either monitor,
# Escape or a right click takes none, the magnifier stays on the pointer's monitor; a stored
# place on the second monitor is kept, one outside both monitors is centred on the primary,
# also when the primary is the right one.
E2E_SCREEN=3840x1080x24
E2E_MONITORS="1920x1080+0+0 1920x1080+1920+0"
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x
# Every pixel of the root names its own place (see e2e_coord_hex).
e2e__x "$E2E_PIXEL" coord-root || e2e_fatal "coord-root failed"

MONITORS=("0 0 1920 1080" "1920 0 1920 1080")
OVERLAY_WINDOWS=()

# overlay_up: the program shows a window besides its main window (the overlay, or its parts).
overlay_up()
{
    local wid
    OVERLAY_WINDOWS=()
    for wid in $(lt_app_windows); do
        [[ $wid == "$E2E_WID" ]] || OVERLAY_WINDOWS+=("$wid")
    done
    ((${#OVERLAY_WINDOWS[@]} > 0))
}

overlay_gone() { ! overlay_up; }

start_capture()
{
    e2e_click_area "${PIPETTE[@]}"
    e2e_wait_for 10 overlay_up || e2e_fatal "no overlay after the capture command"
}

# end_capture: whatever a failed check left open is closed before the next case.
end_capture()
{
    overlay_gone && return 0
    e2e_key Escape
    e2e_wait_for 3 overlay_gone && return 0
    e2e_click 5 5 3
    e2e_wait_for 3 overlay_gone || e2e_fatal "the overlay would not close"
}

# covered X Y W H: one of the overlay's windows holds the whole rectangle.
covered()
{
    local wid x y w h
    for wid in "${OVERLAY_WINDOWS[@]}"; do
        read -r x y w h < <(e2e_geometry "$wid") || continue
        ((x <= $1 && y <= $2 && x + w >= $1 + $3 && y + h >= $2 + $4)) && return 0
    done
    return 1
}

# pointer_grabbed: another client cannot grab the pointer (xwininfo, asked to let the user
# pick a window, grabs it and gives up at once when it cannot; else it waits and is stopped).
pointer_grabbed()
{
    timeout 1 xwininfo 2>&1 | grep -q "Can't grab the mouse"
}

other_window() { e2e__x xdotool search --onlyvisible --classname e2e-other 2>/dev/null | head -n1 | grep .; }

# expect_centred_on "X Y W H" WHAT: the frame stands in the middle of that monitor, allowed to
# be off by half the frame (the program places the window before it is framed).
expect_centred_on()
{
    local mx my mw mh x y w h fl fr ft fb dx dy
    read -r mx my mw mh <<<"$1"
    read -r x y w h < <(e2e_frame_geometry)
    read -r fl fr ft fb < <(e2e_frame_extents)
    dx=$((x - mx - (mw - w) / 2)) dy=$((y - my - (mh - h) / 2))
    e2e_log "$2: frame at $x,$y ($w x $h), $dx,$dy from the centre of the monitor at $mx,$my"
    e2e_expect test "${dx#-}" -le $(((fl + fr) / 2 + 1))
    e2e_expect test "${dy#-}" -le $(((ft + fb) / 2 + 1))
}

# --- a first start: Qt sees two screens, so the window is centred on the primary ----------
# (Were both monitors one screen to Qt, the window would stand where they meet.)

e2e_start_app
e2e_expect_eq "#FFFFFF" "$(e2e_wait_clipboard '#FFFFFF' 3)" "auto-copy on at a first start"
expect_centred_on "${MONITORS[0]}" "first start"

# --- the overlay spans both monitors and holds the input ----------------------------------

start_capture
for monitor in "${MONITORS[@]}"; do
    # shellcheck disable=SC2086  # four numbers
    e2e_expect covered $monitor
done
e2e_expect pointer_grabbed
# The keyboard too: Escape ends the capture even when another client's window has the focus
# (the program's own windows would hand it back to the overlay).
e2e_spawn xmessage -name e2e-other -geometry +2600+700 "another client"
other=$(e2e_wait_for 5 other_window && other_window)
[[ -n $other ]] || e2e_fatal "no window of another client"
e2e__x xdotool windowfocus "$other" >/dev/null 2>&1
e2e_log "the focus is on $(e2e__x xdotool getwindowfocus), the other client's window is $other"
e2e_key Escape
e2e_expect e2e_wait_for 3 overlay_gone
end_capture

# --- a left click takes the pixel under the pointer, on either monitor -------------------

last=#FFFFFF
for point in "5 5" "1919 500" "1920 500" "2880 540" "3839 1079"; do
    read -r px py <<<"$point"
    want=$(e2e_coord_hex "$px" "$py")
    start_capture
    e2e_click "$px" "$py" 1
    e2e_expect e2e_wait_for 3 overlay_gone
    e2e_expect_eq "$want" "$(e2e_wait_clipboard "$want" 3)" "pick at $px,$py"
    end_capture
    last=$(e2e_clipboard)
done

# --- the magnifier stays on the pointer's monitor -------------------------------------------
# At the first monitor's right edge it goes left of the pointer, at the second's left edge right
# of it; either way its blocks are the pointer's neighbours (block 8, grid line 1, 20 from the
# pointer, 15 blocks: 136 pixels wide at scale 1).

# block_at PX PY SIDE COLUMN ROW: the screen point in the middle of a block of the magnifier
# shown for the pointer at PX,PY on SIDE (left or right) of it, below it.
block_at()
{
    local left=$(($1 + 21))
    [[ $3 == left ]] && left=$(($1 - 20 - 136))
    echo $((left + 1 + $4 * 9 + 3)) $(($2 + 21 + 1 + $5 * 9 + 3))
}

magnifier_beside()
{
    local x y
    read -r x y < <(block_at "$1" "$2" "$3" 2 7)
    [[ $(e2e_pixel "$x" "$y") == "$(coord_rgb $(($1 - 5)) "$2")" ]]
}

coord_rgb()
{
    local hex
    hex=$(e2e_coord_hex "$1" "$2")
    printf '%d %d %d\n' "0x${hex:1:2}" "0x${hex:3:2}" "0x${hex:5:2}"
}

for row in "1915 500 left" "1925 500 right"; do
    read -r px py side <<<"$row"
    start_capture
    e2e_move $((px + 1)) "$py"
    e2e_move "$px" "$py"
    e2e_expect e2e_wait_for 5 magnifier_beside "$px" "$py" "$side"
    e2e_key Escape
    e2e_expect e2e_wait_for 3 overlay_gone
    end_capture
done

# --- Escape and a right click end a capture and take nothing ------------------------------

for way in Escape "right click on the second monitor"; do
    start_capture
    if [[ $way == Escape ]]; then
        e2e_key Escape
    else
        e2e_click 2500 200 3
    fi
    e2e_expect e2e_wait_for 3 overlay_gone
    end_capture
    sleep 0.3 # nothing to wait for: a wrong pick would reach the clipboard in this time
    e2e_expect_eq "$last" "$(e2e_clipboard)" "clipboard after $way"
done

e2e_expect e2e_close_app 10

# --- a stored place: kept on the second monitor, centred on the primary when off both ------
# Rows: which monitor is the primary, the stored Top and Left (twips, 15 a pixel), where the
# frame must stand. The last row has the primary on the right, so that "centred" cannot pass
# for centred on whatever monitor is at the origin.

for row in "left 4500 36000 2400 300" "left 4500 75000 centre" "right 4500 75000 centre"; do
    read -r primary top left want_x want_y <<<"$row"
    if [[ $primary == right ]]; then
        e2e_set_monitors "1920x1080+1920+0 1920x1080+0+0"
        centre=${MONITORS[1]}
    else
        centre=${MONITORS[0]}
    fi
    e2e_prepare_app
    printf '[Window]\nTop=%s\nLeft=%s\n' "$top" "$left" >"$(lt_settings)"
    e2e_launch_app
    if [[ $want_x == centre ]]; then
        expect_centred_on "$centre" "stored Top=$top Left=$left, the $primary monitor the primary"
    else
        read -r x y _ _ < <(e2e_frame_geometry)
        e2e_expect_eq "$want_x $want_y" "$x $y" "frame of a window stored at Top=$top Left=$left"
    fi
    e2e_expect e2e_close_app 10
done

e2e_done
