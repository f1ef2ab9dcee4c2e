#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # helpers take optional arguments of
# their own; checks run through e2e_expect look unreachable to shellcheck
# A pick started from the menu (編集(&E), 画面上の色を取得(&C)) freezes the screen as the user
# saw it before choosing the command: picked from the menu again and again, the frozen picture
# where the menu was is what the screen showed there before the menu opened, never the menu,
# also where a compositing manager draws the screen (E2E_COMPOSITOR), fading the menu out.
# PICKS picks (30 by default: 20 s on a quiet machine, well inside a minute on two
# cores).
PICKS=${PICKS:-30}
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x
e2e_start_app

popup_up() { (($(lt_app_windows | wc -l) > 1)); }
popup_gone() { ! popup_up; }

# menu_rect: "X Y W H" of the open menu, the program's one window besides its main window.
menu_rect()
{
    local wid
    for wid in $(lt_app_windows); do
        [[ $wid == "$E2E_WID" ]] || {
            e2e_geometry "$wid"
            return
        }
    done
    return 1
}

e2e_activate
e2e_key alt+e
e2e_wait_for 5 popup_up || e2e_fatal "the menu did not open"
read -r mx my mw mh < <(menu_rect) || e2e_fatal "no menu window"
e2e_log "the menu at $mx,$my, $mw x $mh"
e2e_key Escape
e2e_wait_for 5 popup_gone || e2e_fatal "the menu did not close"
e2e_key Escape # the menu bar too
# The menu's title, just above the menu's left edge, and its first item, the command.
title=($((mx + 12)) $((my - 8)))
item=($((mx + 40)) $((my + 10)))

# The screen there before any menu; the readout's swatch, drawn over ToolPicture at once, is
# left out of the comparison.
read -r ax ay < <(e2e_area_origin)
skip=($((ax + TOOLPICTURE_BOX[0] - mx)) $((ay + TOOLPICTURE_BOX[1] - my)) "${TOOLPICTURE_BOX[2]}" "${TOOLPICTURE_BOX[3]}")
# steady FILE: where the menu was, the screen as at the last call (kept in FILE): a compositing
# manager may still be fading a window in or out.
steady()
{
    e2e_grab "$mx" "$my" "$mw" "$mh" "$E2E_TMP/now.png" || return 1
    cmp -s "$E2E_TMP/now.png" "$1" && return 0
    mv "$E2E_TMP/now.png" "$1"
    return 1
}
: >"$E2E_TMP/before.png"
e2e_wait_for 5 steady "$E2E_TMP/before.png" || e2e_fatal "the screen did not settle"

menu_shown=0 frozen_with_menu=0
for ((i = 1; i <= PICKS; i++)); do
    # As a person does it: a click on the menu's title, one on the command.
    e2e_click "${title[@]}"
    if ! e2e_wait_for 5 popup_up; then
        e2e_log "pick $i: the menu did not open"
        continue
    fi
    e2e_click "${item[@]}"
    e2e_wait_for 10 e2e_find_overlay || e2e_fatal "pick $i: no overlay"
    # The frozen picture as it stays.
    : >"$E2E_TMP/during.png"
    e2e_wait_for 5 steady "$E2E_TMP/during.png" || e2e_fatal "pick $i: the overlay did not settle"
    differ=$(e2e_diff "$E2E_TMP/before.png" "$E2E_TMP/during.png" "${skip[@]}")
    if [[ $differ != 0 ]]; then
        e2e_log "pick $i: $differ pixels where the menu was differ from the screen before it"
        cp "$E2E_TMP/during.png" "${TMPDIR:-/tmp}/menu-pick-$i.png"
        ((++frozen_with_menu))
    fi
    ((++menu_shown))
    # Away from the menu for the next click on its title (a press on the overlay ends it).
    e2e_click 1015 760 3
    e2e_wait_for 3 e2e_overlay_gone || e2e_fatal "pick $i: the overlay would not close"
done
e2e_expect_eq "$PICKS" "$menu_shown" "picks started from the menu"
e2e_expect_eq 0 "$frozen_with_menu" "picks whose picture shows the menu"

e2e_expect e2e_close_app 10
e2e_done
