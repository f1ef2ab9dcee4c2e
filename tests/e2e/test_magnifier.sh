#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The pick's magnifier and keyboard on a real X server, at scale 1 and at 1.5 (Xft.dpi 144):
# over a root whose pixels name their places, the magnifier's blocks on the screen are the
# frozen pixels around the pointer, each a block of whole device pixels, the magnifier sized in
# logical pixels (its blocks half as wide again at 1.5); arrow keys move the pointer
# by one device pixel (ten with Shift) and Return picks exactly the pixel they reached.
# shellcheck source=lib/scaled_lib.sh
source "$(dirname "$0")/lib/scaled_lib.sh" "$@"
e2e__x "$E2E_PIXEL" coord-root || e2e_fatal "coord-root failed"

# The magnifier's geometry: in logical pixels, each turned into whole device pixels at the
# scale (set for each run by magnifier_at_dpi).
SPAN=15 CENTRE=7 BLOCK=8 GRID=1 GAP=20

# magnifier_at_dpi DPI: BLOCK, GRID and GAP in device pixels at that dpi (rounded, at least 1).
magnifier_at_dpi()
{
    BLOCK=$(((8 * $1 + 48) / 96)) GRID=$(((1 * $1 + 48) / 96)) GAP=$(((20 * $1 + 48) / 96))
}
POINTER=(401 301) # odd, so that 1.5 does not map it onto a whole logical pixel
WINDOW_X=1050     # the main window stands right of everything the test looks at

overlay_up() { (($(lt_app_windows | wc -l) > 1)); }
overlay_gone() { ! overlay_up; }

# rgb_of_coord X Y: "R G B" of the coordinate picture's pixel, as e2e_pixel prints it.
rgb_of_coord()
{
    local hex
    hex=$(e2e_coord_hex "$1" "$2")
    printf '%d %d %d\n' "0x${hex:1:2}" "0x${hex:3:2}" "0x${hex:5:2}"
}

# block_centre COLUMN ROW: the screen point in the middle of that block of the magnifier
# shown for the pointer at POINTER (right of and below it, where it fits).
block_centre()
{
    local pitch=$((BLOCK + GRID))
    echo $((POINTER[0] + 1 + GAP + GRID + $1 * pitch + BLOCK / 2 - 1)) \
        $((POINTER[1] + 1 + GAP + GRID + $2 * pitch + BLOCK / 2 - 1))
}

# block_pixel COLUMN ROW: what the screen shows in the middle of that block.
block_pixel()
{
    local x y
    read -r x y < <(block_centre "$1" "$2")
    e2e_pixel "$x" "$y"
}

magnifier_shows_pointer()
{
    [[ $(block_pixel $((CENTRE + 1)) "$CENTRE") == "$(rgb_of_coord $((POINTER[0] + 1)) "${POINTER[1]}")" ]]
}

for dpi in 96 144; do
    e2e_set_layout_dpi "$dpi"
    magnifier_at_dpi "$dpi"
    e2e_prepare_app
    printf '[Window]\nTop=0\nLeft=%d\n' $((WINDOW_X * 1440 / dpi)) >"$(lt_settings)"
    e2e_launch_app

    e2e_click_control PIPETTE
    e2e_wait_for 10 overlay_up || e2e_fatal "no overlay at $dpi dpi"
    e2e_move 300 300
    e2e_move "${POINTER[@]}"
    e2e_expect e2e_wait_for 5 magnifier_shows_pointer

    # Every other block of every other row, edges included: the pointer's neighbours.
    bad=0
    for ((row = 0; row < SPAN; row += 2)); do
        for ((column = 0; column < SPAN; column += 2)); do
            ((column == CENTRE && row == CENTRE)) && continue
            want=$(rgb_of_coord $((POINTER[0] + column - CENTRE)) $((POINTER[1] + row - CENTRE)))
            got=$(block_pixel "$column" "$row")
            if [[ $got != "$want" ]]; then
                e2e_log "at $dpi dpi block $column,$row shows $got, not $want"
                ((++bad))
            fi
        done
    done
    e2e_expect_eq 0 "$bad" "blocks of the magnifier at $dpi dpi that are not the pointer's neighbours"
    # The swatch over the window's ToolPicture shows the pixel under the pointer too.
    e2e_expect_eq "$(rgb_of_coord "${POINTER[@]}")" "$(e2e_control_pixel SWATCH)" "the swatch at $dpi dpi"

    # Three right, ten down, one left: Return picks the pixel they reached.
    e2e_key Right Right Right shift+Down Left
    e2e_key Return
    e2e_expect e2e_wait_for 3 overlay_gone
    want=$(e2e_coord_hex $((POINTER[0] + 2)) $((POINTER[1] + 10)))
    e2e_expect_eq "$want" "$(e2e_wait_clipboard "$want" 3)" "pick by keys at $dpi dpi"
    e2e_expect e2e_close_app 10
done
e2e_done
