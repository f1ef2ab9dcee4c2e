#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The main window under a real X server and window manager: it maps with its caption and fixed
# size, shows the current colour in its background and its toolbar swatch, follows the scroll
# bars' arrows and track, and keeps the clipboard on the hex text exactly while auto-copy is
# checked (it is on a first start).
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x
e2e_start_app

# expect_colour "R G B" WHAT: background at two points and the swatch all show the colour. Only
# the first read waits for the repaint, so a wrong colour costs one timeout, not three.
expect_colour()
{
    e2e_expect_eq "$1" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "$1" 3)" "$2: background left of the bands"
    e2e_expect_eq "$1" "$(e2e_area_pixel "${BG_BETWEEN[@]}")" "$2: background between the bands"
    e2e_expect_eq "$1" "$(e2e_area_pixel "${SWATCH[@]}")" "$2: ToolPicture"
}

[[ -n $E2E_VERSION ]] || e2e_fatal "E2E_VERSION is not set (ctest sets it from the project's version)"
e2e_expect_eq "ソメトリ v$E2E_VERSION" "$(e2e_window_name)" "caption"
read -r _ _ width height < <(e2e_geometry)
e2e_expect_eq "$AREA_WIDTH" "$width" "client width"
# The same in a figure, so that a wrong width in the layout shows: 3750 twips at 96 dpi.
e2e_expect_eq 250 "$width" "client width in pixels"
e2e_expect test "$height" -gt "$E2E_AREA_HEIGHT"
# A fixed-size window: the window manager offers neither resizing nor maximising.
actions=$(e2e__x xprop -id "$E2E_WID" _NET_WM_ALLOWED_ACTIONS)
e2e_expect_eq "" "$(grep -o -E '_NET_WM_ACTION_(RESIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)' <<<"$actions")" \
    "no resize or maximise action"

# First start, no settings file: white, and auto-copy is checked, so the start-up refresh has
# already copied.
expect_colour "255 255 255" "start"
e2e_expect_eq "#FFFFFF" "$(e2e_wait_clipboard '#FFFFFF' 3)" "clipboard at start"

# One arrow step: the display and the clipboard follow.
e2e_click_area "${GREEN_LEFT[@]}"
expect_colour "255 254 255" "green left arrow"
e2e_expect_eq "#FFFEFF" "$(e2e_wait_clipboard '#FFFEFF' 3)" "clipboard after an arrow step"

# A click in the track moves by the large step, 16.
e2e_click_area "${RED_TRACK[@]}"
expect_colour "239 254 255" "red track click"
e2e_expect_eq "#EFFEFF" "$(e2e_wait_clipboard '#EFFEFF' 3)" "clipboard after a track click"

# Auto-copy off through the keyboard: 編集(&E), then 自動的にｺﾋﾟｰする(&A), each key once the
# previous one has shown its popup; the menu has taken the item once its popup has gone. The
# display still follows the bars; the clipboard keeps the last copied text.
toggle_autocopy()
{
    lt_menu alt+e a
    lt_wait_popups_gone || e2e_log "the menu stayed open after alt+e a"
}
toggle_autocopy
e2e_click_area "${GREEN_RIGHT[@]}"
expect_colour "239 255 255" "green right arrow, auto-copy off"
e2e_expect_eq "#EFFEFF" "$(e2e_clipboard)" "clipboard untouched with auto-copy off"

# And on again: the next change copies.
toggle_autocopy
e2e_click_area "${RED_RIGHT[@]}"
expect_colour "240 255 255" "red right arrow, auto-copy on again"
e2e_expect_eq "#F0FFFF" "$(e2e_wait_clipboard '#F0FFFF' 3)" "clipboard with auto-copy on again"

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
