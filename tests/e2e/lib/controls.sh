# shellcheck shell=bash disable=SC2034  # the names are read by the test scripts
# Where the main window's controls are, for every end-to-end script: points and boxes in the
# client area below the menu bar, in the logical pixels of the layout at 96 dpi.
# Sourced by lib.sh and wayland_lib.sh. At another scale e2e_px turns them into device pixels
# (the layout is in logical pixels, so each number grows with the scale).
#
# The places come from the window's own layout (mainwindow/layout.h, in twips; a sunken box's
# border in widgets/picturebox.h and the status bar's panels in widgets/panelstatusbar.h, in
# pixels), read here as text when this file is sourced, so
# that the scripts follow the layout wherever it moves; a figure not found there ends the
# test at once. The points inside the boxes are chosen for what the scripts look at.

e2e__controls_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
declare -A e2e__layout=()

# e2e__layout_read FILE: every "constexpr int Name = N;" and "constexpr TwipsRect Name {L, T,
# W, H};" of FILE into e2e__layout (the rectangle as "L T W H").
e2e__layout_read()
{
    local e2e__line
    local e2e__int_re='constexpr int ([A-Za-z0-9_]+) = (-?[0-9]+);'
    local e2e__n="(-?[0-9]+)"
    local e2e__rect_re="constexpr TwipsRect ([A-Za-z0-9_]+) \\{$e2e__n, $e2e__n, $e2e__n, "
    e2e__rect_re+="$e2e__n\\};"
    while IFS= read -r e2e__line; do
        if [[ $e2e__line =~ $e2e__int_re ]]; then
            e2e__layout[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
        elif [[ $e2e__line =~ $e2e__rect_re ]]; then
            e2e__layout[${BASH_REMATCH[1]}]="${BASH_REMATCH[*]:2}"
        fi
    done <"$1" || {
        echo "controls.sh: cannot read $1" >&2
        exit 1
    }
}
e2e__layout_read "$e2e__controls_root/mainwindow/layout.h"
e2e__layout_read "$e2e__controls_root/widgets/picturebox.h"
e2e__layout_read "$e2e__controls_root/widgets/panelstatusbar.h"

# Every figure used below, checked here once.
for e2e__name in ClientWidth ClientHeight Toolbar2Rect ToolPictureRect ToolButtonWidth \
    ToolButtonHeight ToolbarGapWidth FirstRecordRect RecordPitch Band1Rect Band2Rect Band3Rect \
    LetterRect ScrollRect SBarRect Panel1Width BorderWidth PanelLeft PanelTop PanelFrameWidth \
    TextIndent; do
    [[ -n ${e2e__layout[$e2e__name]:-} ]] || {
        echo "controls.sh: no figure '$e2e__name' in the layout" >&2
        exit 1
    }
done

# e2e__pixels VAR TWIPS: TWIPS in pixels at 96 dpi (15 twips a pixel), rounded as the window
# rounds them, into VAR. (Here and below no command substitution: sourcing stays cheap.)
e2e__pixels()
{
    printf -v "$1" %d $((($2 * 96 + 720) / 1440))
}

# e2e__rect VAR NAME [LEFT TOP]: the layout's rectangle NAME in pixels into the array VAR as
# (X Y W H), moved by LEFT TOP (its container's place).
e2e__rect()
{
    local -n e2e__out=$1
    local -a e2e__t
    local e2e__x e2e__y e2e__w e2e__h
    read -ra e2e__t <<<"${e2e__layout[$2]}"
    e2e__pixels e2e__x "${e2e__t[0]}"
    e2e__pixels e2e__y "${e2e__t[1]}"
    e2e__pixels e2e__w "${e2e__t[2]}"
    e2e__pixels e2e__h "${e2e__t[3]}"
    e2e__out=($((e2e__x + ${3:-0})) $((e2e__y + ${4:-0})) "$e2e__w" "$e2e__h")
}

# The locals below are named c_*, apart from the names of the scripts that source this file.
e2e__controls()
{
    local -n L=e2e__layout
    local -a c_tool c_strip c_rec c_first c_band c_letter c_bar c_sbar
    local c_border=${L[BorderWidth]} # a sunken box's border, inside which its children stand
    local c_i c_x c_gap=${L[ToolbarGapWidth]}
    local c_bw=${L[ToolButtonWidth]} c_bh=${L[ToolButtonHeight]} # a toolbar button's size

    e2e__pixels AREA_WIDTH "${L[ClientWidth]}"   # the client area below the menu bar, which is
    e2e__pixels AREA_HEIGHT "${L[ClientHeight]}" # the window's bottom part

    # --- the toolbar ------------------------------------------------------------------------
    e2e__rect c_tool ToolPictureRect
    PIPETTE=($((c_gap + (c_bw + 1) / 2)) $((c_bh / 2))) # the pipette button, after a gap
    TOOLBAR_GAP_LEFT=($((c_gap / 2 - 1)) $((c_bh / 2)))  # the toolbar's background in it
    # its background right of the last button, left of ToolPicture
    TOOLBAR_GAP_RIGHT=($((c_tool[0] - 13)) $((c_bh / 2)))
    TOOLPICTURE_BOX=("${c_tool[@]}") # the toolbar's swatch
    # the middle of ToolPicture, inside its sunken border
    SWATCH=($((c_tool[0] + c_tool[2] / 2)) $((c_tool[1] + c_tool[3] / 2)))

    # --- the history strip ------------------------------------------------------------------
    e2e__rect c_strip Toolbar2Rect
    e2e__rect c_rec FirstRecordRect "${c_strip[0]}" "${c_strip[1]}"
    read -ra c_first <<<"${L[FirstRecordRect]}"
    local c_pitch=${L[RecordPitch]}
    RECORD1_BOX=("${c_rec[@]}") # the first history swatch
    RECORD1=($((c_rec[0] + c_rec[2] / 2)) $((c_rec[1] + c_rec[3] / 2))) # its middle
    # each next one a pitch further right, added in twips as the window places them
    e2e__pixels c_x $((c_first[0] + c_pitch))
    RECORD2=($((c_x + c_strip[0] + c_rec[2] / 2)) "${RECORD1[1]}")
    e2e__pixels c_x $((c_first[0] + 9 * c_pitch))
    RECORD10_BOX=($((c_x + c_strip[0])) "${c_rec[@]:1}")

    # --- the bands and their bars -----------------------------------------------------------
    # Per band (1 red, 2 green, 3 blue): a point below its letter, beside its bar; its bar's
    # left arrow, its track left of a thumb at 255 and its right arrow.
    local -a c_bands=() c_lefts=() c_tracks=() c_rights=() c_tops=() c_bottoms=()
    for c_i in 1 2 3; do
        e2e__rect c_band "Band${c_i}Rect"
        e2e__rect c_letter LetterRect $((c_band[0] + c_border)) $((c_band[1] + c_border))
        e2e__rect c_bar ScrollRect $((c_band[0] + c_border)) $((c_band[1] + c_border))
        c_bands[c_i]="$((c_letter[0] + 7)) $((c_letter[1] + c_letter[3] + 2))"
        c_lefts[c_i]="$((c_bar[0] + 4)) $((c_bar[1] + c_bar[3] / 2))"
        c_tracks[c_i]="$((c_bar[0] + 38)) $((c_bar[1] + c_bar[3] / 2))"
        c_rights[c_i]="$((c_bar[0] + c_bar[2] - 5)) $((c_bar[1] + c_bar[3] / 2))"
        c_tops[c_i]=${c_band[1]}
        c_bottoms[c_i]=$((c_band[1] + c_band[3]))
    done
    read -ra RED_BAND <<<"${c_bands[1]}"
    read -ra GREEN_BAND <<<"${c_bands[2]}"
    read -ra BLUE_BAND <<<"${c_bands[3]}"
    read -ra RED_LEFT <<<"${c_lefts[1]}"
    read -ra RED_TRACK <<<"${c_tracks[1]}"
    read -ra RED_RIGHT <<<"${c_rights[1]}"
    read -ra GREEN_LEFT <<<"${c_lefts[2]}"
    read -ra GREEN_RIGHT <<<"${c_rights[2]}"
    read -ra BLUE_LEFT <<<"${c_lefts[3]}"
    # The window's background left of the bands (beside Picture2), and between the red and the
    # green band.
    e2e__rect c_band Band1Rect
    BG_LEFT=($((c_band[0] / 2)) $((c_tops[2] + 16)))
    BG_BETWEEN=($((c_band[0] + c_band[2] / 2)) $(((c_bottoms[1] + c_tops[2]) / 2)))

    # --- the status bar ---------------------------------------------------------------------
    e2e__rect c_sbar SBarRect
    SBAR_TOP=${c_sbar[1]} # the status bar's top
    # Its first panel's text, inside the panel's frame: left right top bottom, in the bar's pixels.
    local c_left=${L[PanelLeft]} c_top=${L[PanelTop]}
    local c_frame=${L[PanelFrameWidth]} c_indent=${L[TextIndent]}
    e2e__pixels c_x "${L[Panel1Width]}"
    SBAR_PANEL1_TEXT=($((c_left + c_frame)) $((c_left + c_x - 1 - c_frame)) $((c_top + c_frame))
        $((c_sbar[3] - 1 - c_frame)))
    # the pick's labRGB over that panel starts where its text does and is at least 137 wide
    LABRGB_RIGHT=$((c_left + c_frame + c_indent + 137 - 1))
}
e2e__controls

# e2e_px LOGICAL...: each number in device pixels at E2E_LAYOUT_DPI (96, a scale of 1),
# rounded as Qt rounds a position; one a line.
E2E_LAYOUT_DPI=${E2E_LAYOUT_DPI:-96}
e2e_px()
{
    local n
    for n in "$@"; do
        echo $(((n * E2E_LAYOUT_DPI + 48) / 96))
    done
}

# e2e_point NAME: the point NAME (one of the above) as "X Y" in device pixels.
e2e_point()
{
    local -n e2e__point=$1
    echo "$(e2e_px "${e2e__point[0]}") $(e2e_px "${e2e__point[1]}")"
}
