#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; indirect calls
# What the window and the pick overlay look like on a real X server: every white swatch shows
# its sunken frame on all four sides with its inside exactly white, and the pick's readout
# hides the frozen status text beneath it, with the widest texts (255 255 255) there.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
e2e_init "$@"
e2e_start_x
e2e__x xsetroot -solid '#000000' || e2e_fatal "xsetroot failed"
e2e_start_app

# First start: white, so the swatches and the status bar's widest texts are there.
e2e_expect_eq "255 255 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "255 255 255" 3)" "white at start"
# The checks read many points of one picture: the area is read once, each point from that.
e2e_read_area || e2e_fatal "cannot read the client area"
px() { e2e_shot_pixel "$1" "$2"; }
read -r _ _ AREA_W _ < <(e2e_geometry)
# read_status_bar: the status bar's strip of the area read afresh.
read_status_bar() { e2e_read_area 0 "$SBAR_TOP" "$AREA_W" $((E2E_AREA_HEIGHT - SBAR_TOP)); }

# --- sunken frames ---------------------------------------------------------------------------

# frame_fault X Y W H: the first point between the corners where both lines of a side are
# white, or the first point just inside the frame that is not; nothing when all is well.
WHITE="255 255 255"
frame_fault()
{
    local x=$1 y=$2 r=$(($1 + $3 - 1)) b=$(($2 + $4 - 1)) i j
    for ((i = x + 1; i < r; i++)); do
        [[ $(px "$i" "$y") != "$WHITE" || $(px "$i" $((y + 1))) != "$WHITE" ]] || { echo "top at $i"; return; }
        [[ $(px "$i" "$b") != "$WHITE" || $(px "$i" $((b - 1))) != "$WHITE" ]] || { echo "bottom at $i"; return; }
    done
    for ((j = y + 1; j < b; j++)); do
        [[ $(px "$x" "$j") != "$WHITE" || $(px $((x + 1)) "$j") != "$WHITE" ]] || { echo "left at $j"; return; }
        [[ $(px "$r" "$j") != "$WHITE" || $(px $((r - 1)) "$j") != "$WHITE" ]] || { echo "right at $j"; return; }
    done
    # The inside's outermost ring, where a frame drawn too wide would show.
    for ((i = x + 2; i <= r - 2; i++)); do
        for j in $((y + 2)) $((b - 2)); do
            [[ $(px "$i" "$j") == "$WHITE" ]] || { echo "inside at $i,$j: $(px "$i" "$j")"; return; }
        done
    done
    for ((j = y + 3; j <= b - 3; j++)); do
        for i in $((x + 2)) $((r - 2)); do
            [[ $(px "$i" "$j") == "$WHITE" ]] || { echo "inside at $i,$j: $(px "$i" "$j")"; return; }
        done
    done
}
# name, then the box of controls.sh that holds its place
SWATCHES=(
    "ToolPicture TOOLPICTURE_BOX"
    "picRecord1 RECORD1_BOX"
    "picRecord10 RECORD10_BOX"
)
for row in "${SWATCHES[@]}"; do
    read -r name box <<<"$row"
    place="${box}[@]"
    e2e_expect_eq "" "$(frame_fault "${!place}")" "$name: whole frame on white"
done

# --- the pick's readout over the status bar ----------------------------------------------------

background=$(px 4 $((SBAR_TOP + 10)))

# shows_beside: the first pixel of the first panel past the readout's designed width that is
# not the panel's background.
shows_beside()
{
    local i j
    for ((j = SBAR_PANEL1_TEXT[2]; j <= SBAR_PANEL1_TEXT[3]; j++)); do
        for ((i = LABRGB_RIGHT + 1; i <= SBAR_PANEL1_TEXT[1]; i++)); do
            [[ $(px "$i" $((SBAR_TOP + j))) == "$background" ]] || { echo "$i,$j"; return; }
        done
    done
}
# Before the pick, the widest text does reach past the designed width: the check below sees it.
e2e_log "status text past labRGB's designed width before the pick: '$(shows_beside)'"

# The readout shows "R：0 G：0 B：0": its "R" darkens the label's start. Each look reads the
# status bar afresh.
readout_drawn()
{
    local i
    read_status_bar || return 1
    for ((i = 7; i < 20; i++)); do
        [[ $(px "$i" $((SBAR_TOP + 10))) == "$background" ]] || return 0
    done
    return 1
}

e2e_click_area "${PIPETTE[@]}"
e2e_wait_for 10 e2e_find_overlay || e2e_fatal "no overlay covered the screen"
e2e_move 5 5                # over the black root
e2e_expect e2e_wait_for 3 readout_drawn
read_status_bar || e2e_fatal "cannot read the status bar"
e2e_expect_eq "" "$(shows_beside)" "nothing of the frozen status text beside the readout"
e2e_key Escape
e2e_expect e2e_wait_for 5 e2e_overlay_gone

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
