#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The screen pick at fractional and whole scale factors (Xft.dpi 144, 120 and 192 on an X
# server of 144 dpi, so Qt scales by 1.5, 1.25 and 2; 96 for 1 and as the reference): a
# left click takes exactly the device pixel under the pointer, at odd and even device
# positions alike, whatever the pointer's position is in logical pixels.
# shellcheck source=lib/scaled_lib.sh
source "$(dirname "$0")/lib/scaled_lib.sh" "$@"
# Every pixel of the root names its own place (see e2e_coord_hex).
e2e__x "$E2E_PIXEL" coord-root || e2e_fatal "coord-root failed"

# Device positions that a scale of 1.5, 1.25 or 2 does not map onto whole logical pixels, and
# some that it does, and the screen's last pixel (1600 / 1.5 is no whole number); none under
# the window.
POINTS=("101 101" "102 101" "101 102" "333 250" "334 251" "600 401" "601 400" "1000 700" "1599 899")
WINDOW_X=1050 # the window's frame stands right of the points and above the last

# within A B TOLERANCE: A is no further than TOLERANCE from B.
within()
{
    local d=$(($1 - $2))
    ((${d#-} <= $3))
}

# The overlay is up while the program shows more than its main window.
overlay_up() { (($(lt_app_windows | wc -l) > 1)); }
overlay_gone() { ! overlay_up; }

start_capture()
{
    e2e_click_control PIPETTE
    e2e_wait_for 10 overlay_up || e2e_fatal "no overlay after the capture command at $dpi dpi"
}

# icons_right_edge: the device column of the toolbar icons' right edge (the copy button's
# picture, the last before the swatch), scanned along the icons' middle row, the pipette's.
# Toolbar buttons have sizes in logical pixels, so this column grows with the scale and not
# with the dpi.
icons_right_edge()
{
    local ax ay x row bg
    read -r ax ay < <(e2e_area_origin) || return 1
    row=$((ay + $(e2e_px "${PIPETTE[1]}")))
    bg=$(e2e_pixel $((ax + $(e2e_px "${TOOLBAR_GAP_LEFT[0]}"))) "$row")
    # From the gap before the swatch, in steps narrower than any picture, then back to its last
    # column.
    for ((x = $(e2e_px "${TOOLBAR_GAP_RIGHT[0]}"); x > 0; x -= 4)); do
        [[ $(e2e_pixel $((ax + x)) "$row") == "$bg" ]] || break
    done
    while [[ $(e2e_pixel $((ax + x + 1)) "$row") != "$bg" ]]; do
        ((++x))
    done
    echo "$x"
}

# copy_picture_strays EDGE: the colours along the icons' middle row, over the copy button's
# picture that ends at column EDGE, that are neither the picture's own (black, white, the light
# grey of the fold, navy) nor the toolbar's: what smoothing a picture to the scale would mix.
copy_picture_strays()
{
    local ax ay x row bg colour
    read -r ax ay < <(e2e_area_origin) || return 1
    row=$((ay + $(e2e_px "${PIPETTE[1]}")))
    bg=$(e2e_pixel $((ax + $(e2e_px "${TOOLBAR_GAP_LEFT[0]}"))) "$row")
    for ((x = $1 - $(e2e_px 16) + 1; x <= $1; ++x)); do
        colour=$(e2e_pixel $((ax + x)) "$row")
        case $colour in
        "0 0 0" | "255 255 255" | "224 224 224" | "0 0 128" | "$bg") ;;
        *) echo "$colour at $x" ;;
        esac
    done
}

base_size='' base_edge=''
for dpi in 96 144 120 192; do
    scale=$(awk -v d="$dpi" 'BEGIN { printf "%.2f", d / 96 }')
    e2e_set_layout_dpi "$dpi"
    e2e_prepare_app
    printf '[Window]\nTop=0\nLeft=%d\n' $((WINDOW_X * 1440 / dpi)) >"$(lt_settings)"
    e2e_launch_app

    # Running at the scale: the window's size and the toolbar's icons are that many times the
    # reference's. The size alone would grow with the dpi at a scale of 1 too; the icons would
    # not (16 pixels on buttons sized in pixels), and they land within a few pixels of the
    # scaled place, as the layout rounds fractional pixels its own way.
    read -r fx fy _ fh < <(e2e_frame_geometry)
    ((fx >= WINDOW_X - 1 && fy + fh < 899)) || e2e_fatal "the window at $fx,$fy would cover points"
    read -r _ _ w h < <(e2e_geometry)
    edge=$(icons_right_edge)
    : "${base_size:=$w $h}" "${base_edge:=$edge}"
    read -r bw bh <<<"$base_size"
    e2e_log "scale $scale: window ${w}x$h (reference ${bw}x$bh), icons end at x $edge (reference $base_edge)"
    want_w=$(((bw * dpi + 48) / 96)) want_edge=$(((base_edge * dpi + 48) / 96))
    e2e_expect within "$w" "$want_w" 1
    # The reference and scale 2 in figures, so that a wrong width in the layout shows: 3750
    # twips are 250 pixels at 96 dpi.
    case $dpi in
        96) e2e_expect_eq 250 "$w" "scale 1: window width" ;;
        192) e2e_expect_eq 500 "$w" "scale 2: window width" ;;
    esac
    e2e_expect within "$edge" "$want_edge" 6
    # The pictures are made for the scale's device pixels, so nothing on them is mixed.
    e2e_expect_eq "" "$(copy_picture_strays "$edge")" "scale $scale: the copy picture unsmoothed"

    for point in "${POINTS[@]}"; do
        read -r x y <<<"$point"
        want=$(e2e_coord_hex "$x" "$y")
        start_capture
        e2e_click "$x" "$y" 1
        if ! e2e_expect e2e_wait_for 3 overlay_gone; then
            e2e_key Escape
            e2e_wait_for 3 overlay_gone || e2e_fatal "the overlay would not close"
        fi
        e2e_expect_eq "$want" "$(e2e_wait_clipboard "$want" 2)" "scale $scale: pick at $x,$y"
    done
    e2e_expect e2e_close_app 10
done

e2e_done
