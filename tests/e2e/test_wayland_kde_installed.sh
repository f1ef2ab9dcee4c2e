#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2054,SC2317  # points are X,Y words; indirect calls
# The Debian package on KDE Plasma's compositor (a headless KWin 5.27 with two outputs), as a
# user installs it: the package as built, its files laid over /usr in a mount namespace of this
# test's own (nothing of the machine changes), its desktop entry as it comes. KWin grants the
# installed program its own screenshots (org.kde.KWin.ScreenShot2), which it asks first:
#   - with a Pictures folder the picks are exact on both outputs and the portal is never asked
#     (no file comes and goes in that folder);
#   - without one, where the portal gives up, they are exact all the same, and no folder is made;
#   - a copy run from elsewhere is refused: its pick goes to the portal, exactly, and its later
#     picks straight there, without asking KWin again.
#
#   test_wayland_kde_installed.sh SOURCE_FOLDER PROGRAM PIXEL_HELPER PROBE ROOT_SHIM
# The package is packed from the Release build in DAPPLEWICK_RELEASE_BUILD (scripts/test.sh's),
# or from a Release build of SOURCE_FOLDER made here, which takes a few minutes.
source_dir=${1:?source folder}
shift
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_own_mount_namespace "$0" "$source_dir" "$@"
wl_init "$@"
command -v dbus-monitor >/dev/null || e2e_fatal "dbus-monitor is not installed"
wl_install_package "$source_dir" "${DAPPLEWICK_RELEASE_BUILD:-}"
e2e_expect_eq "Exec=$WL_INSTALLED" "$(grep '^Exec=' /usr/share/applications/dapplewick.desktop)" \
    "the packaged desktop entry"

wl_start_desktop kwin 2

# Who asks whom: every CaptureWorkspace of KWin's and every Screenshot of the portal's.
dbus-monitor --session "interface='org.kde.KWin.ScreenShot2',member='CaptureWorkspace'" \
    "interface='org.freedesktop.portal.Screenshot',member='Screenshot'" >"$WL_TMP/calls.log" 2>&1 &
MONITOR_PID=$!
e2e_wait_for 5 grep -q 'member=NameAcquired' "$WL_TMP/calls.log" || e2e_log "note: the monitor may have missed the first call"
# calls MEMBER [SENDER]: how many calls of MEMBER the bus has carried (from SENDER alone: the
# portal's backend asks KWin too). caller_of MEMBER: the sender of the last such call.
calls()
{
    awk -v m="member=$1" -v s="${2:+sender=$2 }" '$1 == "method" && $NF == m && index($0, s) { n++ } END { print n + 0 }' "$WL_TMP/calls.log"
}
caller_of() { awk -v m="member=$1" '$1 == "method" && $NF == m { for (i = 1; i <= NF; i++) if ($i ~ /^sender=/) s = substr($i, 8) } END { print s }' "$WL_TMP/calls.log"; }

# expect_picks WHAT POINT...: exact picks, by the pipette and the menu in turn; KWin asked for
# each and the portal for none.
expect_picks()
{
    local what=$1 kwin portal
    shift
    kwin=$(calls CaptureWorkspace) portal=$(calls Screenshot)
    wl_expect_picks_in_turn button "$@"
    e2e_expect_eq "$((kwin + $#)) $portal" "$(calls CaptureWorkspace) $(calls Screenshot)" \
        "$what: KWin asked for every pick, the portal for none"
}

# x y on the left output, at its edges, on the right output, at its first and last pixels.
POINTS=(5,5 1919,1079 1920,0 3839,1079)

wl_seed_pictures holiday.png
wl_launch_installed
wl_place_app_top_right
expect_picks "installed, with Pictures" "${POINTS[@]}"
e2e_expect_eq "$WL_PICTURES_KEPT" "$(wl_pictures_left)" "installed: the Pictures folder as it was"

rm -rf -- "$WL_PICTURES"
expect_picks "installed, without Pictures" 1000,500 2500,700
e2e_expect_eq "no folder" "$([[ -e $WL_PICTURES ]] && ls -A "$WL_PICTURES" || echo "no folder")" \
    "installed: no Pictures folder made, no file"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "installed: exit status after close"

# A copy elsewhere: KWin refuses it once; the portal (which saves into Pictures) gives the
# picture, that time and the next, without KWin.
wl_seed_pictures
wl_launch_app
wl_place_app_top_right
portal=$(calls Screenshot)
wl_expect_pick button 5 5
wl_expect_pick menu 3839 1079
copy=$(caller_of Screenshot)
e2e_expect_eq "1 $((portal + 2))" "$(calls CaptureWorkspace "$copy") $(calls Screenshot)" \
    "a copy: KWin asked once, the portal for both picks"
e2e_expect_eq "" "$(wl_pictures_left)" "a copy: the portal's pictures removed"
e2e_expect e2e_close_app 10
e2e_stop_pid "$MONITOR_PID"
e2e_done
