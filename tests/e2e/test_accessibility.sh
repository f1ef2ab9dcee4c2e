#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The window as a screen reader meets it, under a real X server with a private session bus and
# the accessibility bus (AT-SPI): every focusable control has its role, a Japanese name and its
# value; the history swatches are buttons named by their colours that the bus can press; the
# focus starts on the red band and Tab walks the controls in their order and round again.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lifetime_lib.sh
source "$(dirname "$0")/lifetime_lib.sh"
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
    $'push button\tR：255 G：0 B：0\tR：255 G：0 B：0\t-\tfocusable,enabled,showing\tPress,SetFocus' \
    $'push button\tR：0 G：255 B：0\tR：0 G：255 B：0\t-\tfocusable,enabled,showing\tPress,SetFocus' \
    $'push button\tR：18 G：52 B：86\tR：18 G：52 B：86\t-\tfocusable,enabled,showing\tPress,SetFocus')
$(for _ in 4 5 6 7 8 9 10; do
    printf 'push button\t%s\t%s\t-\tfocusable,enabled,showing\tPress,SetFocus\n' "$WHITE" "$WHITE"
done)" "$(atspi controls)" "the controls on the bus"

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
expected_names=$(printf '%s\n' 'R：19 G：52 B：86' 'R：255 G：0 B：0' 'R：0 G：255 B：0' \
    'R：18 G：52 B：86' "$WHITE" "$WHITE" "$WHITE" "$WHITE" "$WHITE" "$WHITE")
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

e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after close"
e2e_done
