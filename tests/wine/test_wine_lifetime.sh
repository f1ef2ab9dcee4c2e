#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# The Windows program under Wine from start to exit, many times: the window opens where it was
# left, ten starts and exits later exactly there still; unpacked where it cannot write, it keeps
# its settings in the user's own folder and reads them back from there at the next start, while
# a settings file already beside it keeps priority.
#
#   test_wine_lifetime.sh PACKAGE/dapplewick.exe E2E_PIXEL
# A folder that cannot be written, even by root (whom a folder's permissions do not stop), is a
# read-only bind mount: the script runs in a mount namespace of its own, and so does the Wine
# server it starts, which makes the files.
if [[ -z ${WINE_E2E_OWN_MOUNTS:-} ]] && unshare --mount --propagation private true 2>/dev/null; then
    WINE_E2E_OWN_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
# shellcheck source=wine_e2e.sh
source "$(dirname "$0")/wine_e2e.sh"
wine_e2e_prefix lifetime
e2e_start_x

colour() { e2e_wait_area_pixel "${BG_LEFT[@]}" "$1" 10; }

# --- ten starts and exits leave the window where it was ------------------------------------

wine_e2e_package "$package"
e2e_launch_app
first=$(wine_frame_place)
lt_exit_by_menu 30
placed=$(lt_ini_value "$(lt_settings)" Window Top),$(lt_ini_value "$(lt_settings)" Window Left)
moved=()
for start in $(seq 1 10); do
    e2e_launch_app
    place=$(wine_frame_place)
    [[ $place == "$first" ]] || moved+=("start $start: $place")
    lt_exit_by_menu 30
done
e2e_expect_eq "" "${moved[*]}" "starts whose frame is not at $first, where the first start put it"
e2e_expect_eq "$placed" "$(lt_ini_value "$(lt_settings)" Window Top),$(lt_ini_value "$(lt_settings)" Window Left)" "the place kept (Top,Left)"

# --- the same in Wine's own virtual desktop, by the place the file keeps -------------------
# The desktop is one X window of Wine's explorer, which goes with the program's last window;
# the program's windows and menus are drawn inside it.

desktop_gone() { [[ -z $(lt_window_named 'dapplewick - Wine desktop') ]]; }
# Wine names a window inside its desktop too, on an X window that is never mapped.
inside() { e2e__x xdotool search --name "^ソメトリ v" >/dev/null 2>&1; }
rm -f -- "$(lt_settings)"
places=()
for start in 1 2 3 4; do
    (cd "$E2E_APPDIR" && exec wine explorer /desktop=dapplewick,900x700 ./dapplewick.exe) \
        >>"$E2E_TMP/desktop.log" 2>&1 &
    desktop_pid=$!
    desktop=$(lt_wait_window_named 'dapplewick - Wine desktop' 60) || e2e_fatal "no virtual desktop"
    e2e_wait_for 60 inside || e2e_fatal "no window in the virtual desktop"
    e2e_activate "$desktop"
    e2e_key alt+f
    sleep 1 # the menu is drawn inside the desktop: nothing to wait for from outside
    e2e_key e
    e2e_wait_for 30 desktop_gone || e2e_fatal "start $start in a virtual desktop did not end"
    wait "$desktop_pid" 2>/dev/null
    places+=("$(lt_ini_value "$(lt_settings)" Window Top),$(lt_ini_value "$(lt_settings)" Window Left)")
done
e2e_expect_eq "${places[0]} ${places[0]} ${places[0]} ${places[0]}" "${places[*]}" "the place kept in a virtual desktop (Top,Left at each exit)"

# --- a folder it cannot write ------------------------------------------------------------

# Left out, not skipped, where no folder can be made read-only: the checks above still count.
if [[ -z ${WINE_E2E_OWN_MOUNTS:-} ]]; then
    e2e_log "note: no mount namespace here; the read-only folder is left out"
    e2e_done
fi
readonly_folder() { mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"; }
# Where Qt's AppConfigLocation is in the prefix (%LOCALAPPDATA%\dapplewick).
per_user=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/dapplewick/Dapplewick.ini
rm -f -- "$per_user"
folder=$E2E_TMP/read-only
wine_e2e_package "$package" "$folder"
if ! readonly_folder "$folder"; then
    e2e_log "note: no read-only bind mount here; the read-only folder is left out"
    e2e_done
fi
e2e_expect_eq "" "$(touch "$folder/x" 2>/dev/null && echo "written")" "the folder refuses new files"

e2e_launch_app
e2e_expect_eq "255 255 255" "$(colour "255 255 255")" "white at a first start"
e2e_click_area "${RED_LEFT[@]}"
e2e_expect_eq "254 255 255" "$(colour "254 255 255")" "red one step down"
lt_exit_by_menu 30
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status"
e2e_expect_eq "254" "$(lt_ini_value "$per_user" Color Red)" "red kept in the user's own folder"
e2e_launch_app
e2e_expect_eq "254 255 255" "$(colour "254 255 255")" "the colour read back from there"
lt_exit_by_menu 30

# A settings file beside the program, there before, is the one read.
umount "$folder"
printf '[Color]\r\nRed=10\r\nGreen=0\r\nBlue=255\r\n' >"$folder/Dapplewick.ini"
readonly_folder "$folder" || e2e_fatal "the bind mount failed again"
e2e_launch_app
e2e_expect_eq "10 0 255" "$(colour "10 0 255")" "the file beside the program read first"
lt_exit_by_menu 30
umount "$folder"
e2e_done
