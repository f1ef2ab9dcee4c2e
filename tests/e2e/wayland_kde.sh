#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2054,SC2317  # points are X,Y words; indirect calls
# The screen pick on KDE Plasma's compositor (a headless KWin 5.27 with XWayland and two
# outputs side by side), where the picture comes from the Screenshot portal's KDE backend,
# which asks KWin and saves the picture into the user's Pictures folder. The outputs show the
# coordinate picture of the whole desktop, so a picked colour tells exactly which pixel was
# taken.
#   - Picks through the pipette and the menu are exact on both outputs, up to the last pixel.
#   - Each picture the portal saved is removed once read, and nothing else in that folder.
#   - Without a Pictures folder the portal answers "cancelled" though KWin gave it the picture:
#     the program says so in a box (no refusal claimed) as long as KWin does not give its own
#     screenshots to it, and picks exactly through them once its desktop file (Exec naming
#     this executable) grants it org.kde.KWin.ScreenShot2, creating no folder and no file.
# shellcheck source=wayland_lib.sh
source "$(dirname "$0")/wayland_lib.sh"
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
how=button
for point in "${POINTS[@]}"; do
    wl_expect_pick "$how" "${point%,*}" "${point#*,}"
    [[ $how == button ]] && how=menu || how=button
done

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

# The grant, as the installed desktop file gives it, for this copy of the program.
command -v kbuildsycoca5 >/dev/null || e2e_fatal "kbuildsycoca5 is not installed"
wl_launch_app
mkdir -p "$XDG_DATA_HOME/applications"
sed "s|^Exec=.*|Exec=$E2E_APPDIR/$(basename "$WL_EXE")|" "$WL_LIBDIR/../../packaging/dapplewick.desktop" \
    >"$XDG_DATA_HOME/applications/dapplewick.desktop"
timeout 60 kbuildsycoca5 >>"$WL_TMP/sycoca.log" 2>&1 || e2e_fatal "kbuildsycoca5 failed"
wl_place_app_top_right
# KWin takes in the rebuilt database a moment after kbuildsycoca5 has ended (sooner or later on
# a busy machine) and refuses the program until then, which answers with its box.
granted()
{
    e2e_capture_command button
    e2e_wait_for 15 wl_box_or_overlay || return 1
    if wl_find_box; then
        e2e_wait_for 5 e2e__active "$WL_BOX" || e2e_activate "$WL_BOX"
        e2e_key Return
        e2e_wait_for 5 wl_box_gone
        return 1
    fi
    e2e_key Escape
    e2e_wait_for 5 e2e_overlay_gone
}
e2e_wait_for 30 granted || e2e_fatal "KWin did not take in the program's grant"
how=menu
for point in 5,5 1919,1079 1920,0 3839,1079; do
    wl_expect_pick "$how" "${point%,*}" "${point#*,}"
    [[ $how == button ]] && how=menu || how=button
done
e2e_expect_eq "no folder" "$([[ -e $WL_PICTURES ]] && ls -A "$WL_PICTURES" || echo "no folder")" \
    "KWin's own screenshots leave no Pictures folder and no file"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "KWin's own screenshots: exit status after close"
e2e_done
