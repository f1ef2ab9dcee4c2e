#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The Windows program under Wine on a real X server and window manager, read as the Linux
# end-to-end tests read the Linux one: it maps with its caption and shows white at a first
# start, follows its scroll bars, copies with Ctrl+C, picks a known pixel of the screen through
# the frozen picture, keeps always-on-top as the window manager's layer, and leaves its settings
# beside the executable in CR LF, at its exit and at the session's end.
#
#   test_wine_window.sh PACKAGE/dapplewick.exe E2E_PIXEL
# shellcheck source=wine_e2e.sh
source "$(dirname "$0")/wine_e2e.sh"
# The tests on offscreen, started without a display, must not be the ones that own the prefix.
wine_e2e_prefix x11
e2e_start_x
wine_e2e_package "$package"
e2e_launch_app

expect_colour()
{
    e2e_expect_eq "$1" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "$1" 5)" "$2: background"
    e2e_expect_eq "$1" "$(e2e_area_pixel "${SWATCH[@]}")" "$2: ToolPicture"
}

[[ -n $E2E_VERSION ]] || e2e_fatal "E2E_VERSION is not set (ctest sets it from the project's version)"
e2e_expect_eq "ソメトリ v$E2E_VERSION" "$(e2e_window_name)" "caption"
read -r _ _ width _ < <(e2e_geometry)
e2e_expect_eq "$AREA_WIDTH" "$width" "client width"

# First start: white, auto-copy on.
expect_colour "255 255 255" "start"
e2e_expect_eq "#FFFFFF" "$(e2e_wait_clipboard '#FFFFFF' 10)" "clipboard at start"

# The scroll bars: an arrow step of 1, a track click of 16.
e2e_click_area "${GREEN_LEFT[@]}"
expect_colour "255 254 255" "green left arrow"
e2e_expect_eq "#FFFEFF" "$(e2e_wait_clipboard '#FFFEFF' 5)" "clipboard after an arrow step"
e2e_click_area "${RED_TRACK[@]}"
expect_colour "239 254 255" "red track click"

# Ctrl+C copies whatever the clipboard holds now.
printf 'other' | e2e__x xclip -selection clipboard
e2e_expect_eq "other" "$(e2e_wait_clipboard 'other' 5)" "clipboard taken by another program"
e2e_activate
e2e_key ctrl+c
e2e_expect_eq "#EFFEFF" "$(e2e_wait_clipboard '#EFFEFF' 5)" "Ctrl+C: clipboard"

# Always on top, on at a first start, as the window manager's layer; the menu switches it.
e2e_expect e2e_wait_for 10 lt_above
lt_menu alt+v f
e2e_expect e2e_wait_for 10 lt_not_above
lt_menu alt+v f
e2e_expect e2e_wait_for 10 lt_above

# A pick of a known pixel: the root's colour, read from the desktop's device context.
ROOT="10 0 255"
e2e__x xsetroot -solid '#0a00ff' || e2e_fatal "xsetroot failed"
e2e_click_area "${PIPETTE[@]}"
e2e_wait_for 20 e2e_find_overlay || e2e_fatal "no overlay covered the screen"
e2e_expect_eq "$ROOT" "$(e2e_wait_output "$ROOT" 10 e2e_pixel 5 5)" "the overlay shows the root"
e2e_click 5 5 1
e2e_expect e2e_wait_for 10 e2e_overlay_gone
e2e_expect_eq "$ROOT" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "$ROOT" 5)" "window after the pick"
e2e_expect_eq "#0A00FF" "$(e2e_wait_clipboard '#0A00FF' 5)" "clipboard after the pick"

# The exit command saves beside the executable, every line ending in CR LF.
lt_exit_by_menu 30
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status"
ini=$(lt_settings)
e2e_expect test -s "$ini"
e2e_expect_eq "10 0 255" "$(lt_ini_value "$ini" Color Red) $(lt_ini_value "$ini" Color Green) $(lt_ini_value "$ini" Color Blue)" "the colour the file keeps"
lines=$(wc -l <"$ini")
e2e_expect_eq "$lines" "$(grep -c $'\r$' "$ini")" "every line ends in CR LF"
# The save's lock and temporary file are gone with it.
e2e_expect_eq "Dapplewick.ini" "$(cd "$E2E_APPDIR" && ls -d Dapplewick.ini*)" "nothing else beside it"

# Again from that file, and the session's end (Wine's end of session sends WM_QUERYENDSESSION
# and WM_ENDSESSION to every window) saves as the exit command does, over the old file.
e2e_launch_app
e2e_expect_eq "$ROOT" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "$ROOT" 10)" "the colour kept"
e2e_click_area "${RED_RIGHT[@]}"
e2e_expect_eq "11 0 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "11 0 255" 5)" "red one step up"
e2e__x wineboot -e || e2e_log "wineboot -e: status $?"
e2e_wait_app_exit 30 "the session's end" || true
e2e_expect_eq "11 0 255" "$(lt_ini_value "$ini" Color Red) $(lt_ini_value "$ini" Color Green) $(lt_ini_value "$ini" Color Blue)" "the colour saved at the session's end"
e2e_expect_eq "$(wc -l <"$ini")" "$(grep -c $'\r$' "$ini")" "CR LF after the session's end"
e2e_done
