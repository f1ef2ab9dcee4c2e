#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The window as a screen reader meets it, under a real X server with a private session bus and
# the accessibility bus (AT-SPI): every focusable control has its role, a Japanese name and its
# value; the history swatches are buttons named by their place and colour that the bus can
# press; the toolbar's buttons are named by their commands; the focus starts on the red band
# and Tab walks the controls in their order and round again. A pick started by keys gives the
# focus to its pipette, whose name follows the readout as the keys move it, once for a burst of
# keys; Orca, where it runs, says the colour.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
ATSPI_READ=$E2E_LIBDIR/atspi_read.py
LAUNCHER=/usr/libexec/at-spi-bus-launcher
for tool in /usr/bin/python3 dbus-daemon dbus-send "$LAUNCHER"; do
    command -v "$tool" >/dev/null || e2e_fatal "$tool is not installed"
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
    || e2e_fatal "python3-gi with gir1.2-atspi-2.0 is not installed"
e2e_start_x

# A session bus of our own, the accessibility bus beside it, and the switch that a screen
# reader turns on, so that the program serves its tree as it does for Orca.
bus_socket=$XDG_RUNTIME_DIR/bus
e2e_spawn dbus-daemon --session --nofork --address="unix:path=$bus_socket"
e2e_wait_for 10 test -S "$bus_socket" || e2e_fatal "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus_socket
e2e_spawn "$LAUNCHER" --launch-immediately
a11y_set()
{
    timeout 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" variant:boolean:true
}
e2e_wait_for 10 a11y_set IsEnabled || e2e_fatal "the accessibility bus did not start"
a11y_set ScreenReaderEnabled >/dev/null || e2e_fatal "the screen reader switch is not there"

WHITE='R：255 G：255 B：255'
atspi() { timeout 30 /usr/bin/python3 "$ATSPI_READ" "$E2E_PID" "$@"; }

# The colour 10 20 30 and a history of three colours; auto-copy on, so the clipboard shows
# every recall.
e2e_prepare_app
printf '[Color]\nRed=10\nGreen=20\nBlue=30\n[Options]\nAutoCopy=1\n[Record]\nPicRecord1=%d\nPicRecord2=%d\nPicRecord3=%d\n' \
    $((0x0000FF)) $((0x00FF00)) $((0x563412)) >"$(lt_settings)"
e2e_launch_app
e2e_activate
atspi wait || e2e_fatal "the window is not on the accessibility bus"

# role, name, description, value, states (of focusable, focused, enabled, showing), actions:
# every focusable control, in the order of the tree. The focus starts on the red band.
e2e_expect_eq "$(printf '%s\n' \
    $'panel\tＲ\t赤\t-\tfocusable,focused,enabled,showing\tSetFocus' \
    $'scroll bar\tＲ\t赤\t10\tfocusable,enabled,showing\tSetFocus,Increase,Decrease' \
    $'panel\tＧ\t緑\t-\tfocusable,enabled,showing\tSetFocus' \
    $'scroll bar\tＧ\t緑\t20\tfocusable,enabled,showing\tSetFocus,Increase,Decrease' \
    $'panel\tＢ\t青\t-\tfocusable,enabled,showing\tSetFocus' \
    $'scroll bar\tＢ\t青\t30\tfocusable,enabled,showing\tSetFocus,Increase,Decrease' \
    $'image\tR：10 G：20 B：30\t\t-\tfocusable,enabled,showing\tSetFocus' \
    $'push button\t履歴 1 R：255 G：0 B：0\tR：255 G：0 B：0\t-\tfocusable,enabled,showing\tPress,SetFocus' \
    $'push button\t履歴 2 R：0 G：255 B：0\tR：0 G：255 B：0\t-\tfocusable,enabled,showing\tPress,SetFocus' \
    $'push button\t履歴 3 R：18 G：52 B：86\tR：18 G：52 B：86\t-\tfocusable,enabled,showing\tPress,SetFocus')
$(for i in 4 5 6 7 8 9 10; do
    printf 'push button\t履歴 %d %s\t%s\t-\tfocusable,enabled,showing\tPress,SetFocus\n' "$i" "$WHITE" "$WHITE"
done)" "$(atspi controls)" "the controls on the bus"
# The toolbar's buttons (not focusable: the menu and Ctrl+C reach their commands) by their
# commands alone; a toolbar has no access keys.
e2e_expect_eq "$(printf '%s\n' 画面上の色を取得 ﾀﾞｲｱﾛｸﾞで色を選択 ｺﾋﾟｰ)" "$(atspi unfocusable "push button")" \
    "the toolbar's buttons on the bus"

# A press through the bus recalls the third swatch, as its click does: red, green, blue in turn,
# so the clipboard ends with its colour, and every view of the colour tells it.
e2e_expect atspi press "push button" 3
e2e_expect_eq "#123456" "$(e2e_wait_clipboard '#123456' 5)" "pressed through the bus: the clipboard"
e2e_expect_eq "R：18 G：52 B：86" "$(e2e_wait_output 'R：18 G：52 B：86' 5 atspi names image)" \
    "pressed through the bus: the current colour's swatch"
recalled=$(printf '%s\n' Ｒ Ｇ Ｂ 'R：18 G：52 B：86' '#123456')
e2e_expect_eq "$recalled" "$(e2e_wait_output "$recalled" 5 atspi texts)" \
    "pressed through the bus: the letters and the status texts"

# The focused band hands the bar's keys to the bar, and the focus with them; a copy renames
# the swatches the history moves.
e2e_activate
e2e_key Right
e2e_expect_eq "#133456" "$(e2e_wait_clipboard '#133456' 5)" "Right on the red band"
e2e_expect_eq $'scroll bar\tＲ' "$(e2e_wait_output $'scroll bar\tＲ' 5 atspi focused)" \
    "the focus after Right on the red band"
e2e_expect_eq "19" "$(e2e_wait_output 19 5 atspi value "scroll bar" 1)" "the red bar's value"
e2e_key ctrl+c
expected_names=$(printf '履歴 %s\n' '1 R：19 G：52 B：86' '2 R：255 G：0 B：0' '3 R：0 G：255 B：0' \
    '4 R：18 G：52 B：86' "5 $WHITE" "6 $WHITE" "7 $WHITE" "8 $WHITE" "9 $WHITE" "10 $WHITE")
e2e_expect_eq "$expected_names" "$(e2e_wait_output "$expected_names" 5 atspi names "push button")" \
    "the history's names after a copy"

# Tab from the red band walks the order of the window and comes round to it again; Shift+Tab
# goes back.
focus_order=(
    $'panel\tＲ' $'scroll bar\tＲ' $'panel\tＧ' $'scroll bar\tＧ' $'panel\tＢ' $'scroll bar\tＢ'
    $'image\tR：19 G：52 B：86'
)
while IFS= read -r name; do
    focus_order+=($'push button\t'"$name")
done <<<"$expected_names"
focus_order+=($'panel\tＲ')
e2e_key shift+Tab
e2e_expect_eq "${focus_order[0]}" "$(e2e_wait_output "${focus_order[0]}" 5 atspi focused)" \
    "Shift+Tab from the red bar"
for ((i = 1; i < ${#focus_order[@]}; ++i)); do
    e2e_key Tab
    e2e_expect_eq "${focus_order[i]}" "$(e2e_wait_output "${focus_order[i]}" 5 atspi focused)" \
        "Tab $i"
done
e2e_key shift+Tab
e2e_expect_eq "${focus_order[-2]}" "$(e2e_wait_output "${focus_order[-2]}" 5 atspi focused)" \
    "Shift+Tab from the start"
# Space on a focused swatch recalls it, as its click does.
e2e_key space
e2e_expect_eq "#FFFFFF" "$(e2e_wait_clipboard '#FFFFFF' 5)" "Space on the last swatch"

# A pick by keys, as a screen reader follows it. The root in columns of two colours, so that
# each step of the pipette changes the readout; the pointer on an even column, left of the
# window.
COLUMN_EVEN='R：51 G：102 B：153 #336699'
COLUMN_ODD='R：153 G：102 B：51 #996633'
columns=$E2E_TMP/columns.xbm
printf '#define c_width 2\n#define c_height 1\nstatic unsigned char c_bits[] = {\n   0x01};\n' >"$columns"
e2e__x xsetroot -bitmap "$columns" -fg '#336699' -bg '#996633' || e2e_fatal "xsetroot failed"
e2e_move 10 10
# Orca itself, where it runs: no sound here (its speech server cannot start), but its debug
# log holds every line it would say.
ORCA_LOG=$E2E_TMP/orca-debug.txt
orca_running=
start_orca()
{
    if ! command -v orca >/dev/null; then
        e2e_log "SKIP (Orca's part): orca is not installed"
        return 0
    fi
    mkdir -p "$E2E_TMP/orca"
    e2e_spawn orca --replace --debug-file="$ORCA_LOG" -u "$E2E_TMP/orca"
    if e2e_wait_for 30 grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$ORCA_LOG"; then
        orca_running=1
    else
        e2e_log "SKIP (Orca's part): Orca did not come up here; its log ends:"
        tail -n 5 "$ORCA_LOG" >&2 2>/dev/null
    fi
}
# orca_said: what Orca would have said, one line each.
orca_said() { sed -n "s/^.* - SPEECH OUTPUT: '\(.*\)'{.*/\1/p; s/^.* - SPEECH OUTPUT: '\(.*\)' {.*/\1/p" "$ORCA_LOG"; }
check_orca()
{
    [[ -n $orca_running ]] || return 0
    # From the pick's window to the Esc that ends it: the window, the canvas with nothing to say
    # yet, then the colour after each key, once for the burst.
    e2e_expect_eq "$(printf '%s\n' '画面上の色を取得 frame.' 'canvas.' "$COLUMN_ODD canvas." \
        "$COLUMN_EVEN canvas." "$COLUMN_ODD canvas.")" \
        "$(orca_said | sed -n '/^画面上の色を取得 frame\.$/,/^escape $/p' | sed '$d')" "what Orca says during the pick"
}
start_orca
events=$E2E_TMP/events.txt
stop_events=$E2E_TMP/events.stop
timeout 90 /usr/bin/python3 "$ATSPI_READ" "$E2E_PID" events 80 "$stop_events" >"$events" 2>&1 &
events_pid=$!
e2e_wait_for 10 grep -q '^listening' "$events" || e2e_fatal "the event listener did not start"

# 編集 opens on its first item, 画面上の色を取得: Alt+E Return starts the pick. The focus is the
# pipette's, a canvas in the overlay's window named after the command, with nothing to say
# before the first move.
e2e_capture_command menu
e2e_wait_for 10 e2e_find_overlay || e2e_fatal "Alt+E Return started no pick"
pipette() { printf 'canvas\t%s' "$1"; }
e2e_expect_eq "$(pipette '')" "$(e2e_wait_output "$(pipette '')" 5 atspi focused)" \
    "the focus once the pick opens"
e2e_expect_eq $'frame\t画面上の色を取得' "$(atspi focus-parent)" "the pipette's window"
# Each step says the colour the readout shows; a burst of five steps is said once, at its end.
e2e_key Right
e2e_expect_eq "$(pipette "$COLUMN_ODD")" "$(e2e_wait_output "$(pipette "$COLUMN_ODD")" 5 atspi focused)" \
    "the pipette after Right"
e2e_key Right
e2e_expect_eq "$(pipette "$COLUMN_EVEN")" \
    "$(e2e_wait_output "$(pipette "$COLUMN_EVEN")" 5 atspi focused)" "the pipette after Right, Right"
timeout 20 xdotool key --clearmodifiers --delay 20 Right Right Right Right Right
e2e_expect_eq "$(pipette "$COLUMN_ODD")" "$(e2e_wait_output "$(pipette "$COLUMN_ODD")" 5 atspi focused)" \
    "the pipette after five more"
# Orca's time to say it before Esc ends the pick.
sleep 1
e2e_key Escape
e2e_expect e2e_wait_for 5 e2e_overlay_gone
# The focus comes back to the window's control that had it.
back=$'push button\t'"履歴 10 $WHITE"
e2e_expect_eq "$back" "$(e2e_wait_output "$back" 5 atspi focused)" "the focus after the pick"
: >"$stop_events"
wait "$events_pid"
# What reached the bus from the pipette: its focus, then for each colour the keys left it on its
# name and its value (the colour as 0x00BBGGRR), once for the burst.
odd=$((0x336699)) even=$((0x996633))
event_line() { printf '%s\tcanvas\t%s\t%s\n' "$@"; }
e2e_expect_eq "$(event_line focus '' -1
    event_line name "$COLUMN_ODD" "$odd" value "$COLUMN_ODD" "$odd"
    event_line name "$COLUMN_EVEN" "$even" value "$COLUMN_EVEN" "$even"
    event_line name "$COLUMN_ODD" "$odd" value "$COLUMN_ODD" "$odd")" \
    "$(awk -F '\t' '$2 == "canvas"' "$events")" "the pipette's focus, names and values during the pick"
check_orca

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
