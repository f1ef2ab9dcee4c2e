#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2054,SC2317  # points are X,Y words; indirect calls
# The screen pick on KDE Plasma's compositor (a headless KWin 5.27 with XWayland and two
# outputs side by side) for a copy of the program run from anywhere: KWin refuses it its own
# screenshots, so the picture comes from the Screenshot portal's KDE backend, which asks KWin
# and saves the picture into the user's Pictures folder. The outputs show the
# coordinate picture of the whole desktop, so a picked colour tells exactly which pixel was
# taken.
#   - Picks through the pipette and the menu are exact on both outputs, up to the last pixel.
#   - Each picture the portal saved is removed once read, and nothing else in that folder.
#   - Without a Pictures folder the portal answers "cancelled" though KWin gave it the picture:
#     a copy of the program, which KWin refuses its own screenshots, says so in a box (no
#     refusal claimed). The installed package, which KWin grants them, is
#     test_wayland_kde_installed.sh's.
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_init "$@"
wl_start_desktop kwin 2

# The user's own pictures, one of them named as the portal names its files: they stay.
wl_seed_pictures holiday.png Screenshot_20200101_000000.png

# x y on the left output, at its edges, on the right output, at its first and last pixels.
POINTS=(5,5 1000,500 1919,1079 1920,0 2500,700 3839,1079)
wl_check_portal_picture "${POINTS[@]}"

wl_launch_app
wl_place_app_top_right
e2e_expect_eq "#FFFFFF" "$(wl_window_colour '#FFFFFF')" "white at a first start"
wl_expect_picks_in_turn button "${POINTS[@]}"

e2e_expect_eq "$WL_PICTURES_KEPT" "$(wl_pictures_left)" \
    "the Pictures folder: the portal's pictures removed, the user's kept"

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"

# --- no Pictures folder ---------------------------------------------------------------------

rm -rf -- "$WL_PICTURES"
# The fixture: the portal gives up here, as it does on such a desktop.
status=0
shot=$(wl_probe screenshot) || status=$?
if ((status != 1)) || ! grep -qx 'response 1' <<<"$shot"; then
    e2e_fatal "without Pictures the portal did not answer 1: $shot"
fi

wl_launch_app
wl_place_app_top_right
e2e_capture_command button
wl_expect_box "no Pictures folder, no grant"
e2e_expect e2e_close_app 10

e2e_done
