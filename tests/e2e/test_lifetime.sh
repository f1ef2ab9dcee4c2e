#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# The window's lifetime under a real X server and window manager: the settings file written at
# the end of a first run, read back by the next run (same place, same colour, still after ten
# runs), the same file whichever way the program ends, a foreign file (CRLF, comments, other
# letter case, sections of its own) read and updated in place, a stored place off the screen's
# edge ignored, and the same placing when no monitor is known.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x

expect_colour()
{
    e2e_expect_eq "$1" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "$1" 3)" "$2: background"
    e2e_expect_eq "$1" "$(e2e_area_pixel "${SWATCH[@]}")" "$2: ToolPicture"
}

# records VALUE FIRST: PicRecordFIRST to PicRecord10, each with VALUE, in the file's own form.
records()
{
    local n
    for ((n = $2; n <= 10; ++n)); do
        printf 'PicRecord%d= %s\n' "$n" "$1"
    done
}

# --- a first start in an empty folder, then a second start ----------------------------------

e2e_start_app
e2e_expect test ! -e "$(lt_settings)"
# Red one step down, blue one step down: a colour that no default can pass for.
e2e_click_area "${RED_LEFT[@]}"
e2e_click_area "${BLUE_LEFT[@]}"
expect_colour "254 255 254" "first run"
read -r frame_x frame_y _ _ < <(e2e_frame_geometry)
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after the close button"

first=$E2E_TMP/first.ini
cp -- "$(lt_settings)" "$first" 2>/dev/null || e2e_fatal "no settings file after the first run"
expected=$(
    printf '[Window]\nTop=*\nLeft=*\n[Color]\nRed=254\nGreen=255\nBlue=254\n'
    printf '[View]\nWindowFront=1\n[Copy]\nAutoCopy=1\n[Record]\n'
    records 16777215 1
)
e2e_expect_eq "$expected" "$(lt_ini_masked "$first")" "first file: seventeen keys in order"
e2e_expect_eq "$((frame_y * 15)) $((frame_x * 15))" \
    "$(lt_ini_value "$first" Window Top) $(lt_ini_value "$first" Window Left)" \
    "first file: Top and Left are the frame's place in twips"

e2e_launch_app
lt_expect_frame_at_twips "$((frame_y * 15))" "$((frame_x * 15))" "second run: the same place"
expect_colour "254 255 254" "second run"
e2e_expect_eq "#FEFFFE" "$(e2e_wait_clipboard '#FEFFFE' 3)" "second run: clipboard at start"

# Nothing changed, so the exit command must leave what the close button left.
e2e_expect lt_exit_by_menu 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after the exit command"
e2e_expect cmp -- "$first" "$(lt_settings)"

# Ten runs in all: each opens where the one before it left the window, which never moves.
moved=()
for run in $(seq 3 10); do
    e2e_launch_app
    read -r x y _ _ < <(e2e_frame_geometry)
    [[ "$x $y" == "$frame_x $frame_y" ]] || moved+=("run $run: $x,$y")
    e2e_expect e2e_close_app 10
done
e2e_expect_eq "" "${moved[*]}" "runs whose frame is not at $frame_x,$frame_y"
e2e_expect cmp -- "$first" "$(lt_settings)"

# --- a file from another system -------------------------------------------------------------

crlf() { sed 's/$/\r/'; }
foreign_head=$(
    cat <<'EOF'
; Dapplewick settings, edited by hand

[WINDOW]
top=1500
LEFT=3000
[color]
; my favourite
red=10
GREEN=20
Blue=30
[Other]
Thing=kept as it is
[view]
windowfront=0
[COPY]
autocopy=0
[record]
picrecord1= 255
EOF
)
foreign_tail=$(printf '\n[Zzz]\n; the end\n')

e2e_prepare_app
printf '%s\n%s\n' "$foreign_head" "$foreign_tail" | crlf >"$(lt_settings)"
e2e_launch_app
lt_expect_frame_at_twips 1500 3000 "foreign file: the stored place"
expect_colour "10 20 30" "foreign file"
e2e_expect_eq "255 0 0" "$(e2e_area_pixel "${RECORD1[@]}")" "foreign file: picRecord1"
e2e_expect lt_not_above
e2e_expect_eq "" "$(e2e_clipboard)" "foreign file: auto-copy off, nothing copied at start"

# Change two values: red one step up, always-on-top on.
e2e_click_area "${RED_RIGHT[@]}"
expect_colour "11 20 30" "foreign file, red up"
lt_menu alt+v f
e2e_expect e2e_wait_for 5 lt_above
e2e_expect e2e_close_app 10

expected=$(
    printf '%s\n' "$foreign_head" | sed -e 's/^red=10$/red=11/' -e 's/^windowfront=0$/windowfront=1/'
    records 16777215 2
    printf '%s\n' "$foreign_tail"
)
e2e_expect_eq "$expected" "$(tr -d '\r' <"$(lt_settings)")" "foreign file after the save: only values changed"
e2e_expect_eq "$(printf '%s\n' "$expected" | wc -l)" "$(grep -c $'\r$' "$(lt_settings)")" \
    "foreign file after the save: every line ends in CR LF"

# --- a stored place off the right or the bottom edge ----------------------------------------

read -r screen_w screen_h < <(e2e__x xdpyinfo | awk '/dimensions:/ { sub(/x/, " ", $2); print $2 }')
# expect_centred WHAT: the window's frame is centred on the screen. The program sizes the
# window before the window manager has framed it, so "centred" may be off by half the frame.
expect_centred()
{
    local x y w h fl fr ft fb dx dy
    read -r x y w h < <(e2e_frame_geometry)
    read -r fl fr ft fb < <(e2e_frame_extents)
    dx=$((x - (screen_w - w) / 2)) dy=$((y - (screen_h - h) / 2))
    e2e_log "$1: frame at $x,$y (${w}x$h), $dx,$dy from the centre"
    e2e_expect test "${dx#-}" -le $(((fl + fr) / 2 + 1))
    e2e_expect test "${dy#-}" -le $(((ft + fb) / 2 + 1))
}

for place in "1500 $((screen_w * 15))" "$((screen_h * 15)) 3000"; do
    read -r top left <<<"$place"
    e2e_prepare_app
    printf '[Window]\nTop=%s\nLeft=%s\n' "$top" "$left" >"$(lt_settings)"
    e2e_launch_app
    expect_centred "stored Top=$top Left=$left"
    e2e_expect e2e_close_app 10
done

# --- no monitor known -----------------------------------------------------------------------
# The one output switched off: RandR knows no monitor, and Qt stands in a screen of no size.
# The screen itself is still there: a first start centres the window on it, and a stored place
# on it is kept (and saved again as it was).

output=$(e2e__x xrandr | awk '$2 == "connected" { print $1; exit }')
e2e__x xrandr --output "$output" --off >/dev/null 2>&1
[[ $(e2e__x xrandr --listmonitors | head -n1) == "Monitors: 0" ]] || e2e_fatal "the monitor did not go"
e2e_prepare_app
e2e_launch_app
expect_centred "no monitor"
e2e_expect e2e_close_app 10

e2e_prepare_app
printf '[Window]\nTop=1500\nLeft=3000\n' >"$(lt_settings)"
e2e_launch_app
lt_expect_frame_at_twips 1500 3000 "no monitor: the stored place"
e2e_expect e2e_close_app 10
e2e_expect_eq "1500 3000" "$(lt_ini_value "$(lt_settings)" Window Top) $(lt_ini_value "$(lt_settings)" Window Left)" \
    "no monitor: the stored place saved as it was"

e2e_done
