#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; helpers called through e2e_wait_for
# Always-on-top under a real window manager: the menu item switches _NET_WM_STATE_ABOVE both
# ways on the mapped window without moving, resizing or re-creating it; while it is on, another
# window that is activated stays below ours, and while it is off that window comes over ours;
# a settings file with the option off starts without the layer.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
command -v xmessage >/dev/null || e2e_fatal "xmessage is not installed"
e2e_start_x

OTHER_TITLE=dapplewick-other
OTHER_PID=
OTHER_WID=

# start_other: a second X client over the same place as our window (xmessage, of x11-utils).
start_other()
{
    xmessage -title "$OTHER_TITLE" -geometry 400x300+300+200 "another window" >/dev/null 2>&1 &
    OTHER_PID=$!
    OTHER_WID=$(lt_wait_window_named "$OTHER_TITLE" "$E2E_TIMEOUT") || e2e_fatal "xmessage did not show"
    e2e_wait_for "$E2E_TIMEOUT" e2e__managed_other || e2e_fatal "the window manager did not take xmessage"
}
e2e__managed_other() { xprop -id "$OTHER_WID" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

stop_other()
{
    e2e_stop_pid "$OTHER_PID"
    OTHER_PID='' OTHER_WID=''
}

active_window() { printf '%d' "$(e2e__x xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# *//p' | cut -d, -f1)"; }
is_active() { [[ $(active_window) == "$(printf '%d' "$1")" ]]; }

# expect_order LOWER UPPER WHAT: LOWER stands below UPPER in the window manager's stacking.
expect_order()
{
    local lower upper
    lower=$(lt_stack_index "$1") upper=$(lt_stack_index "$2")
    e2e_expect_eq "below" "$( ((lower >= 0 && upper >= 0 && lower < upper)) && echo below || echo "at $lower, $upper")" "$3"
}

# activate_other: the other window takes the focus and is raised as far as the layers allow.
activate_other()
{
    e2e_activate "$OTHER_WID"
    e2e_wait_for 5 is_active "$OTHER_WID" || e2e_log "xmessage did not become active"
}

# --- the menu item switches the layer, the window stays put ---------------------------------

e2e_start_app
e2e_expect lt_above
wid=$E2E_WID
client_before=$(e2e_geometry) frame_before=$(e2e_frame_geometry)
# Watch the window's structure events meanwhile: re-creating or hiding it would unmap it.
# A property of our own, set once xev listens, tells when it does.
stdbuf -oL xev -id "$wid" -event structure -event property >"$E2E_TMP/xev.log" 2>&1 &
xev_pid=$!
xev_listens()
{
    e2e__x xprop -id "$wid" -f _DAPPLEWICK_TEST 8s -set _DAPPLEWICK_TEST 1
    grep -q _DAPPLEWICK_TEST "$E2E_TMP/xev.log"
}
e2e_wait_for 5 xev_listens || e2e_fatal "xev did not start listening"

lt_menu alt+v f
e2e_expect e2e_wait_for 5 lt_not_above
e2e_expect_eq "$client_before" "$(e2e_geometry)" "option off: client place and size"
e2e_expect_eq "$frame_before" "$(e2e_frame_geometry)" "option off: frame place and size"

lt_menu alt+v f
e2e_expect e2e_wait_for 5 lt_above
e2e_expect_eq "$client_before" "$(e2e_geometry)" "option on again: client place and size"
e2e_expect_eq "$frame_before" "$(e2e_frame_geometry)" "option on again: frame place and size"
# The same native window all along: switching the hint did not re-create or hide it.
e2e_expect_eq "$wid" "$(lt_app_windows | grep -x -- "$wid")" "the same window after switching"
kill -TERM "$xev_pid" 2>/dev/null
wait "$xev_pid" 2>/dev/null
e2e_expect_eq "" "$(grep -o -E '^(UnmapNotify|DestroyNotify|ReparentNotify)' "$E2E_TMP/xev.log" | sort -u | tr '\n' ' ')" \
    "no unmap, destroy or reparent while switching"

# --- another window activated afterwards ----------------------------------------------------

start_other
activate_other
e2e_expect is_active "$OTHER_WID"
expect_order "$OTHER_WID" "$E2E_WID" "option on: the activated window stays below ours"

# And with the option off the other window comes over ours.
lt_menu alt+v f
e2e_expect e2e_wait_for 5 lt_not_above
activate_other
expect_order "$E2E_WID" "$OTHER_WID" "option off: the activated window comes over ours"

# On again: ours is back on top without being activated.
lt_menu alt+v f
e2e_expect e2e_wait_for 5 lt_above
activate_other
expect_order "$OTHER_WID" "$E2E_WID" "option on again: ours above the activated window"
stop_other

e2e_expect e2e_close_app 10
e2e_expect_eq 1 "$(lt_ini_value "$(lt_settings)" View WindowFront)" "saved option"

# --- the option off in the settings file ----------------------------------------------------

e2e_prepare_app
printf '[View]\nWindowFront=0\n' >"$(lt_settings)"
e2e_launch_app
e2e_expect lt_not_above
start_other
activate_other
expect_order "$E2E_WID" "$OTHER_WID" "option off at start: the activated window comes over ours"
stop_other
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$(lt_ini_value "$(lt_settings)" View WindowFront)" "saved option, off"

e2e_done
