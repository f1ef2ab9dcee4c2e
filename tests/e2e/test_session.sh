#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; indirect calls
# How the program ends when the desktop ends it: a polite signal (a logout's SIGTERM, SIGHUP,
# Ctrl+C's SIGINT) saves exactly what the exit command saves and ends with status 0; an X
# server that goes away (idle, during a pick, during a save) leaves the same file behind as
# the program ends; SIGKILL leaves the old settings file whole; a display that cannot be
# opened, X or Wayland, gets the program's own message and status 1 at once; a start without
# a session bus leaves no bus daemon behind.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"

# --- displays that cannot be opened: no display server needed ------------------------------
# Each row: the environment the program starts with (beside no DISPLAY, no WAYLAND_DISPLAY
# and no platform chosen) | what its message must name.
DISPLAYS=(
    "DISPLAY=:59|cannot open the X display \":59\""
    "DISPLAY=nohost:0|cannot open the X display \"nohost:0\""
    "QT_QPA_PLATFORM=wayland|cannot reach the Wayland display \"wayland-0\""
    "WAYLAND_DISPLAY=nothing-here|cannot reach the Wayland display \"nothing-here\""
    "QT_QPA_PLATFORM=wayland;xcb DISPLAY=:59|cannot reach the Wayland display \"wayland-0\""
)
for row in "${DISPLAYS[@]}"; do
    IFS='|' read -r settings want <<<"$row"
    read -ra settings <<<"$settings"
    status=0
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${settings[@]}" timeout 10 "$E2E_EXE" 2>&1 >/dev/null) \
        || status=$?
    e2e_expect_eq 1 "$status" "exit status with ${settings[*]}"
    e2e_expect_eq "dapplewick: $want; it needs a graphical session: start it from a desktop." \
        "$(grep -v '^QStandardPaths' <<<"$message")" "message with ${settings[*]}"
done

e2e_start_x

# --- no session bus ---------------------------------------------------------------------------
# Neither an address nor the user's bus socket: the program, as root and as nobody, runs with no
# bus and starts none (D-Bus would autolaunch a daemon for the display, which stays behind).
# Whatever it started carries the marker of its environment. First on this X server: a bus
# started for it by an earlier run would serve the later ones.

marked() # pids whose environment holds our marker
{
    local dir
    for dir in /proc/[0-9]*; do
        grep -qzxF "DAPPLEWICK_E2E_NOBUS=$E2E_TMP" "$dir/environ" 2>/dev/null && echo "${dir#/proc/}"
    done
}
command -v dbus-launch >/dev/null || e2e_log "note: dbus-launch is not installed, so nothing could autolaunch a bus here"
chmod 711 "$E2E_TMP"
for who in root nobody; do
    e2e_prepare_app
    settings=(-u DBUS_SESSION_BUS_ADDRESS DAPPLEWICK_E2E_NOBUS="$E2E_TMP")
    if [[ $who == nobody ]]; then
        # Its own home, and no runtime folder at all.
        mkdir -p "$E2E_APPDIR/home"
        chown -R 65534:65534 "$E2E_APPDIR"
        settings=(-u XDG_RUNTIME_DIR "${settings[@]}" HOME="$E2E_APPDIR/home"
            setpriv --reuid=65534 --regid=65534 --clear-groups --)
    fi
    (cd "$E2E_APPDIR" && exec env "${settings[@]}" "$E2E_APP") >>"$E2E_TMP/app.log" 2>&1 &
    E2E_PID=$!
    e2e_expect e2e_wait_for 20 lt__more_windows 0
    kill -s TERM "$E2E_PID"
    e2e_expect e2e_wait_app_exit 10 "SIGTERM, no session bus, as $who"
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status with no session bus, as $who"
    left=$(marked | xargs -r ps -o pid=,comm= -p | paste -sd ' ')
    e2e_expect_eq "" "$left" "no session bus, as $who: nothing left running"
    for pid in $(marked); do
        e2e_stop_pid "$pid"
    done
done
chmod 700 "$E2E_TMP"

# run_and_change: a fresh start in the app folder, then red and blue one step down each.
run_and_change()
{
    e2e_launch_app
    e2e_click_area "${RED_LEFT[@]}"
    e2e_click_area "${BLUE_LEFT[@]}"
    e2e_wait_area_pixel "${BG_LEFT[@]}" "254 255 254" 3 >/dev/null
}

# What the exit command writes, from an empty folder.
e2e_prepare_app
run_and_change
e2e_expect lt_exit_by_menu 10
reference=$E2E_TMP/reference.ini
cp -- "$(lt_settings)" "$reference" || e2e_fatal "the exit command wrote no settings file"

# Each polite signal: the same file, byte for byte, and a clean exit.
for signal in TERM HUP INT; do
    e2e_prepare_app
    run_and_change
    kill -s "$signal" "$E2E_PID"
    e2e_expect e2e_wait_app_exit 10 "SIG$signal"
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after SIG$signal"
    e2e_expect cmp -s "$reference" "$(lt_settings)"
done

# A polite signal while a pick is open: the pick goes too, and the program ends and saves.
e2e_prepare_app
run_and_change
windows_before=$(lt_app_windows | wc -l)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 lt__more_windows "$windows_before"
kill -s TERM "$E2E_PID"
e2e_expect e2e_wait_app_exit 10 "SIGTERM during a pick"
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after SIGTERM during a pick"
e2e_expect cmp -s "$reference" "$(lt_settings)"

# SIGKILL: nothing is saved, the old file stays as it was.
e2e_prepare_app
cp -- "$reference" "$(lt_settings)"
e2e_launch_app
e2e_click_area "${RED_LEFT[@]}"
kill -s KILL "$E2E_PID"
e2e_wait_app_exit 10 "SIGKILL"
e2e_expect cmp -s "$reference" "$(lt_settings)"

# The X server goes away under the running program, idle and during a pick: it saves what it
# holds, as the exit command would, and ends. Idle, whatever the logging rules: the toolkit's
# warning of the broken connection may be silenced. Each row: QT_LOGGING_RULES, if any.
LOGGING_RULES=("" "*.warning=false" "default.warning=false" "*=false")
for rules in "${LOGGING_RULES[@]}"; do
    what="the X server's end${rules:+, logging rules $rules}"
    E2E_APP_ENV=(${rules:+"QT_LOGGING_RULES=$rules"})
    e2e_prepare_app
    run_and_change
    E2E_APP_ENV=()
    kill -s KILL "$E2E_XVFB_PID"
    e2e_expect e2e_wait_app_exit 10 "$what"
    e2e_expect_eq 1 "$E2E_EXIT_STATUS" "exit status after $what"
    e2e_expect_eq "" "$(cmp -- "$reference" "$(lt_settings)" 2>&1)" "$what: saved as the exit command saves"
    e2e_expect_eq "" "$(find "$E2E_APPDIR" -name 'Dapplewick.ini?*')" "$what: no temporary file left beside it"
    e2e_start_x
done

e2e_prepare_app
run_and_change
windows_before=$(lt_app_windows | wc -l)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 lt__more_windows "$windows_before"
kill -s KILL "$E2E_XVFB_PID"
e2e_expect e2e_wait_app_exit 10 "the X server's end during a pick"
e2e_expect cmp -s "$reference" "$(lt_settings)"

# A save under way when the X server goes: it completes. The save waits on the lock of another
# live copy (a process of the program's name), and the server goes meanwhile.
sleeping() # the program's main thread sleeps (nanosleep, clock_nanosleep), or it has ended
{
    local call
    read -r call _ <"/proc/$E2E_PID/syscall" 2>/dev/null || return 0
    [[ $call == 35 || $call == 230 ]]
}
e2e_start_x
e2e_prepare_app
run_and_change
cp -- "$(command -v sleep)" "$E2E_TMP/dapplewick"
"$E2E_TMP/dapplewick" 60 &
holder=$!
E2E_SPAWNED+=("$holder")
printf '%s\ndapplewick\n%s\n' "$holder" "$(cat /proc/sys/kernel/hostname)" >"$(lt_settings).lock"
kill -s TERM "$E2E_PID"
e2e_expect e2e_wait_for 10 sleeping
kill -s KILL "$E2E_XVFB_PID"
rm -f -- "$(lt_settings).lock"
e2e_expect e2e_wait_app_exit 40 "the X server's end during a save"
e2e_expect cmp -s "$reference" "$(lt_settings)"
e2e_done
