# shellcheck shell=bash disable=SC2034  # the names are read by the test scripts
# Where the main window's controls are, for every end-to-end script: points and boxes in the
# client area below the menu bar, in the logical pixels of the layout at 96 dpi.
# Sourced by lib.sh and wayland_lib.sh. At another scale e2e_px turns them into device pixels
# (the layout is in logical pixels, so each number grows with the scale).

AREA_WIDTH=250  # the client area below the menu bar, which is the window's bottom part
AREA_HEIGHT=205 # (the menu bar's height depends on the font)

# --- points (X Y) -----------------------------------------------------------------------------

PIPETTE=(20 11)            # the toolbar's pipette button: the first, after an 8-pixel gap
TOOLBAR_GAP_LEFT=(3 11)    # the toolbar's background in that gap
TOOLBAR_GAP_RIGHT=(200 11) # its background right of the last button, left of ToolPicture
SWATCH=(229 11)            # middle of ToolPicture, inside its sunken border
RECORD1=(16 37)            # middle of picRecord1; each next one 24 pixels further right
RECORD2=(40 37)            # middle of picRecord2
BG_LEFT=(8 120)            # the window's background left of the bands, between Picture1 and 2
BG_BETWEEN=(124 99)        # the background between the red and the green band
RED_BAND=(30 90)           # Picture1 below its letter, beside Scroll_Red
GREEN_BAND=(30 130)        # Picture2 below its letter, beside Scroll_Green
BLUE_BAND=(30 170)         # Picture3 below its letter, beside Scroll_Blue
RED_LEFT=(46 79)           # Scroll_Red's left arrow (the bar at 42,71, 185 x 17)
RED_TRACK=(80 79)          # Scroll_Red's track, left of a thumb that stands at 255
RED_RIGHT=(222 79)         # Scroll_Red's right arrow
GREEN_LEFT=(46 119)        # Scroll_Green's left arrow (the bar at 42,111)
GREEN_RIGHT=(222 119)      # Scroll_Green's right arrow
BLUE_LEFT=(46 159)         # Scroll_Blue's left arrow (the bar at 42,151)

# --- boxes (X Y W H) --------------------------------------------------------------------------

TOOLPICTURE_BOX=(213 3 33 17) # the toolbar's swatch
RECORD1_BOX=(8 29 17 17)      # the first history swatch
RECORD10_BOX=(224 29 17 17)   # the last one
SBAR_TOP=185                  # the status bar's top
# Its first panel's text, inside the panel's frame: left right top bottom, in the bar's pixels.
SBAR_PANEL1_TEXT=(3 160 3 18)
LABRGB_RIGHT=142 # the pick's labRGB over that panel starts at 6 and is at least 137 wide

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
