#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The screen pick on GNOME Shell at output scale 2 (a headless GNOME Shell 43 whose one virtual
# monitor has 1920 x 1080 device pixels, in the logical layout: XWayland's root is 960 x 540,
# each root pixel a block of 2 x 2 device pixels of the portal's picture). The permission is
# stored beforehand. The monitor shows the coordinate picture, so a picked colour tells exactly
# which device pixel was taken: the pointer alone takes the top-left one of its block, the keys
# reach the other three.
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_init "$@"
wl_start_desktop gnome 1
wl_gnome_permission yes
wl_gnome_set_scale 2
wl_check_portal_picture 0,0 1,1 601,801 1919,1079

wl_launch_app
wl_place_app_top_right
wl_expect_scale2_picks
# The shell writes each picture to Screenshot.png in the home (there is no Pictures folder).
e2e_expect_eq "" "$(find "$HOME" -maxdepth 2 -name 'Screenshot*.png')" "the portal's pictures removed"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"

e2e_done
