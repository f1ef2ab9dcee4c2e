#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The screen pick on KDE Plasma's compositor at output scale 2 (a headless KWin 5.27 whose one
# output has 1920 x 1080 device pixels; XWayland's root is the logical 960 x 540, each root
# pixel a block of 2 x 2 device pixels of the portal's picture). The output shows the
# coordinate picture, so a picked colour tells exactly which device pixel was taken: the
# pointer alone takes the top-left one of its block, the keys reach the other three.
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_init "$@"
wl_start_desktop kwin 1 2
((WL_ROOT_W * 2 == WL_OUTPUT_W && WL_ROOT_H * 2 == WL_OUTPUT_H)) \
    || e2e_fatal "XWayland's root is ${WL_ROOT_W}x$WL_ROOT_H, not half the output's ${WL_OUTPUT_W}x$WL_OUTPUT_H"
# The portal saves its pictures there (and removes nothing else).
wl_seed_pictures
wl_check_portal_picture 0,0 1,1 601,801 1919,1079

wl_launch_app
wl_place_app_top_right
wl_expect_scale2_picks
e2e_expect_eq "" "$(wl_pictures_left)" "the portal's pictures removed"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"

e2e_done
