#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# Many copies sharing one settings file, ended at random: twenty at once, each moved to a place
# of its own, then ended by SIGTERM, SIGKILL, or SIGTERM with a SIGKILL close behind (killed
# in the middle of its save). Whatever they leave, the file is whole and holds the values of
# one save that finished (or what it held before); the copy ended last, alone, saves at once
# (no lock left behind blocks it), its values are the file's, and nothing else is left beside
# the file. E2E_ROUNDS rounds (12: 240 copies in all).
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x

COPIES=20
ROUNDS=${E2E_ROUNDS:-12}
RANDOM=${E2E_SEED:-$$}
e2e_log "seed $RANDOM"

# The user's own lines around the program's keys, which every save keeps.
e2e_prepare_app
printf '; kept by hand\n[Color]\nRed=10\nGreen=20\nBlue=30\n; a note of my own\n[Mine]\nkey=value\n' \
    >"$(lt_settings)"
# A first save, alone, so that the file holds every key from the start.
e2e_launch_app
e2e_expect e2e_close_app 20
user_lines() { grep -v -e '^\[' -e '=' "$1"; }
user=$(user_lines "$(lt_settings)")
keys=$(sed -n 's/=.*//p' "$(lt_settings)" | LC_ALL=C sort | xargs)

# place FILE: "Top Left" as the file holds them.
place() { echo "$(lt_ini_value "$1" Window Top) $(lt_ini_value "$1" Window Left)"; }
# whole FILE: the user's lines and every key once, as the first save left them.
# shellcheck disable=SC2317  # called through e2e_expect
whole()
{
    [[ $(user_lines "$1") == "$user" && $(sed -n 's/=.*//p' "$1" | LC_ALL=C sort | xargs) == "$keys" ]] &&
        [[ $(lt_ini_value "$1" Color Green) == 20 && $(lt_ini_value "$1" Color Blue) == 30 ]]
}
windows_of() { e2e__x xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1; }
# shellcheck disable=SC2317  # called through e2e_wait_for
managed() { xprop -id "$(windows_of "$1")" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
# shellcheck disable=SC2317  # called through e2e_wait_for
moved() { [[ $(e2e_frame_geometry "$1") != "$2" ]]; }
# shellcheck disable=SC2317  # called through e2e_wait_for
all_gone()
{
    local pid
    for pid; do ! kill -0 "$pid" 2>/dev/null || return 1; done
}

for ((round = 1; round <= ROUNDS; ++round)); do
    before=$(place "$(lt_settings)")
    pids=() wids=()
    for ((i = 0; i < COPIES; ++i)); do
        (cd "$E2E_APPDIR" && exec "$E2E_APP") >>"$E2E_APPLOG" 2>&1 &
        pids+=($!)
        E2E_SPAWNED+=($!)
    done
    for ((i = 0; i < COPIES; ++i)); do
        e2e_wait_for 30 managed "${pids[i]}" || e2e_fatal "round $round: copy $i has no window"
        wids+=("$(windows_of "${pids[i]}")")
    done
    # Each copy to a place of its own, so that its save tells itself apart from the others'.
    start=$(e2e_frame_geometry "${wids[0]}")
    for ((i = 0; i < COPIES; ++i)); do
        e2e__x xdotool windowmove "${wids[i]}" $((10 + 35 * i)) $((40 + (17 * i + 29 * round) % 450))
    done
    places=("$before")
    for ((i = 0; i < COPIES; ++i)); do
        e2e_wait_for 10 moved "${wids[i]}" "$start" || e2e_fatal "round $round: copy $i not moved"
        read -r x y _ <<<"$(e2e_frame_geometry "${wids[i]}")"
        places+=("$((y * 15)) $((x * 15))")
    done

    # All but the last ended at random; some killed while saving.
    last=$((RANDOM % COPIES))
    others=() killers=()
    for ((i = 0; i < COPIES; ++i)); do ((i == last)) || others+=("${pids[i]}"); done
    for pid in "${others[@]}"; do
        case $((RANDOM % 3)) in
        0) kill -TERM "$pid" ;;
        1) kill -KILL "$pid" ;;
        2)
            kill -TERM "$pid"
            (sleep "0.0$((RANDOM % 3))$((RANDOM % 10))" && kill -KILL "$pid" 2>/dev/null) &
            killers+=($!) ;;
        esac
        sleep "0.0$((RANDOM % 5))"
    done
    e2e_wait_for 20 all_gone "${others[@]}" || e2e_fatal "round $round: copies still running 20 s after their end"
    for pid in "${others[@]}" "${killers[@]}"; do wait "$pid" 2>/dev/null; done
    file=$(lt_settings)
    left=$(find "$E2E_APPDIR" -mindepth 1 -name 'Dapplewick.ini?*' | wc -l)
    ((left == 0)) || e2e_log "round $round: $left files left by saves killed half-way"
    e2e_expect whole "$file" || cp -- "$file" "$E2E_TMP/torn-$round.ini"
    found=$(place "$file")
    printf '%s\n' "${places[@]}" | grep -qxF -- "$found" ||
        e2e_expect_eq "one of the copies' places" "$found" "round $round: the place of a finished save"

    # The last one alone: it saves at once and its values are the file's.
    E2E_PID=${pids[last]}
    kill -TERM "$E2E_PID"
    e2e_wait_app_exit 10 "SIGTERM to the copy ended last" || e2e_expect false "round $round: the last copy saved within 10 s"
    e2e_expect_eq "0 ${places[last + 1]}" "$E2E_EXIT_STATUS $(place "$file")" "round $round: the last save's place"
    e2e_expect whole "$file"
    e2e_expect_eq "$(printf '%s\n' "$(basename "$E2E_EXE")" Dapplewick.ini | LC_ALL=C sort | xargs)" \
        "$(find "$E2E_APPDIR" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | xargs)" \
        "round $round: nothing beside the file"
done
e2e_done
