#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2054,SC2317  # points are X,Y words; indirect calls
# The screen pick on GNOME (a headless GNOME Shell 43 with XWayland and two virtual monitors),
# where the picture comes from the Screenshot portal's GNOME backend, which asks the shell.
# Both outputs show the coordinate picture of the whole desktop as native windows, so a picked
# colour tells exactly which pixel was taken.
#   - The first pick asks the shell's question "Allow Applications to Take Screenshots?",
#     answered through the shell's dialog as a user would with the keyboard: Deny ends the
#     pick in a box, and so does every pick after it, without asking again; Allow (once the
#     answer is forgotten) lets the pick go on, exactly.
#   - With the permission stored, picks through the pipette and the menu are exact on both
#     outputs, up to the last pixel.
#   - Escape while the question is up ends the pick; an Allow given to the question after it
#     leaves no picture behind, and one given after a new pick shows that pick the picture.
#   - Each picture the portal saved is removed once read, and nothing else in its folder.
# shellcheck source=lib/wayland_lib.sh
source "$(dirname "$0")/lib/wayland_lib.sh"
wl_init "$@"
wl_start_desktop gnome 2

# The user's own pictures, one of them named as the portal names its files: they stay.
wl_seed_pictures holiday.png Screenshot-1.png

# The shell's question is asked through the Access backend; the bus shows when it is.
dbus-monitor --session "interface='org.freedesktop.impl.portal.Access',member='AccessDialog'" \
    >"$WL_TMP/access.log" 2>&1 &
MONITOR_PID=$!
asked() { (($(grep -c 'member=AccessDialog' "$WL_TMP/access.log") >= $1)); }

# --- the question, answered Deny, then Allow, through the dialog ----------------------------

wl_gnome_permission forget
wl_launch_app
wl_place_app_top_right
e2e_expect_eq "#FFFFFF" "$(wl_window_colour '#FFFFFF')" "white at a first start"
e2e_capture_command button
e2e_wait_for 10 asked 1 || e2e_fatal "the first pick asked no question"
e2e_log "the shell asks whether programs may take screenshots"
# The keys reach the dialog through mutter's remote desktop (XTEST does not); Escape is Deny.
keys() { wl_probe gnome-keys "$@" >/dev/null || e2e_fatal "the keys did not reach the shell"; }
keys 0xff1b
wl_expect_box "Deny"
e2e_capture_command menu
wl_expect_box "after Deny"
e2e_expect_eq "" "$(asked 2 && echo "asked again")" "after Deny: no second question"

wl_gnome_permission forget
QUESTION=(600 700)
wl_clear_of_app "${QUESTION[@]}"
e2e_capture_command button
e2e_wait_for 10 asked 2 || e2e_fatal "the pick asked no question once the answer was forgotten"
# Tab to Allow (the dialog opens on Deny), Return; should the dialog not have been up for them
# yet, once more.
keys 0xff09 0xff0d
e2e_wait_for 5 e2e_find_overlay || { keys 0xff09 0xff0d && e2e_wait_for 10 e2e_find_overlay; } \
    || e2e_fatal "no overlay after Allow"
hex=$(e2e_coord_hex "${QUESTION[@]}")
e2e_expect_eq "$hex" "$(e2e_wait_output "$hex" 5 wl_window_hex "$E2E_OVERLAY" "${QUESTION[@]}")" \
    "after Allow: the overlay shows the picture"
wl_click_overlay "${QUESTION[@]}" 1
wl_expect_picked "$hex" "after Allow"
e2e_expect_eq "$WL_PICTURES_KEPT" "$(wl_pictures_left)" "after Allow: the portal's picture removed, the user's kept"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "after Allow: exit status after close"

# --- Escape while the question is up ---------------------------------------------------------
# GNOME 43 keeps its question on the screen after the program has given up the request. Allow
# then: the shot the shell saved for it is removed, and nothing shows. Escape, a new pick, then
# Allow: that pick shows the picture (the first request's), and later picks go on as usual.

dbus-monitor --session "interface='org.freedesktop.portal.Request',member='Response'" \
    >"$WL_TMP/responses.log" 2>&1 &
RESPONSES_PID=$!
responses_above() { (($(grep -c 'member=Response' "$WL_TMP/responses.log") > $1)); }
# answered_files N: the files the answers after the Nth named (the shell writes to the home
# when there is no Pictures folder of XDG's); files_gone N: none of them is left.
answered_files()
{
    awk -v n="$1" '/member=Response/ { r++ } r > n && match($0, /string "file:\/\/[^"]*"/) {
        print substr($0, RSTART + 15, RLENGTH - 16) }' "$WL_TMP/responses.log"
}
files_gone()
{
    local file
    while read -r file; do
        [[ ! -e $file ]] || return 1
    done < <(answered_files "$1")
}
wl_launch_app
wl_place_app_top_right
for case in "Escape, then Allow" "Escape, a new pick, then Allow"; do
    wl_gnome_permission forget
    before=$(grep -c 'member=AccessDialog' "$WL_TMP/access.log")
    answered=$(grep -c 'member=Response' "$WL_TMP/responses.log")
    e2e_capture_command button
    e2e_wait_for 10 asked $((before + 1)) || e2e_fatal "$case: the pick asked no question"
    sleep 0.5 # the question on the screen
    e2e_activate
    e2e_key Escape
    if [[ $case == *"new pick"* ]]; then
        e2e_expect_eq "no box, no overlay" "$(wl_box_or_overlay && echo "a box or an overlay" || echo "no box, no overlay")" \
            "$case: Escape ends the pick"
        e2e_capture_command menu
    fi
    keys 0xff09 0xff0d
    e2e_expect e2e_wait_for 10 responses_above "$answered"
    if [[ $case == *"new pick"* ]]; then
        if e2e_expect e2e_wait_for 10 e2e_find_overlay; then
            hex=$(e2e_coord_hex "${QUESTION[@]}")
            e2e_expect_eq "$hex" "$(e2e_wait_output "$hex" 5 wl_window_hex "$E2E_OVERLAY" "${QUESTION[@]}")" \
                "$case: the overlay shows the picture"
            wl_click_overlay "${QUESTION[@]}" 1
            wl_expect_picked "$hex" "$case"
        fi
        wl_expect_pick button 1000 500
    else
        e2e_expect_eq "no box, no overlay" "$(wl_box_or_overlay && echo "a box or an overlay" || echo "no box, no overlay")" \
            "$case: nothing shows"
    fi
    e2e_expect test -n "$(answered_files "$answered")"
    e2e_wait_for 5 files_gone "$answered" || true
    e2e_expect_eq "" "$(answered_files "$answered" | while read -r f; do [[ -e $f ]] && echo "$f"; done)" \
        "$case: the shell's pictures removed"
    e2e_expect_eq "$WL_PICTURES_KEPT" "$(wl_pictures_left)" "$case: the user's pictures kept"
done
e2e_stop_pid "$RESPONSES_PID"
e2e_stop_pid "$MONITOR_PID"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "after the questions: exit status after close"

# --- the permission stored ------------------------------------------------------------------

wl_gnome_permission yes
# x y on the left output, at its edges, on the right output, at its first and last pixels.
# (Not at the top middle of the left output: the shell shows its notices there.)
POINTS=(5,5 1000,500 1919,1079 1920,0 2500,700 3839,1079)
wl_check_portal_picture "${POINTS[@]}"
wl_launch_app
wl_place_app_top_right
wl_expect_picks_in_turn menu "${POINTS[@]}"
e2e_expect_eq "$WL_PICTURES_KEPT" "$(wl_pictures_left)" "the portal's pictures removed, the user's kept"

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
