#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; indirect calls
# What the pick does with the screenshot portal's answer, whatever file it names: a stand-in
# portal on a private session bus answers each call as the test says, and the program (an X
# client that believes itself on a Wayland desktop, so it asks the portal) meets one answer
# after another in one run.
#   - The portal's own fresh shot is shown as the frozen screen and then removed (not when it
#     has a second name: then it is someone else's too).
#   - Anything else is left exactly where and as it is: a photo of the user's (shown, since it
#     is a picture, but kept), a document, the settings file itself, a FIFO (which must not
#     hang the program), a device node, a link to a picture. What is no picture, or no regular
#     file, gives the box, and the program goes on.
#   - A picture that does not cover the screen (smaller than it, 32768 x 2, a row short at
#     scale 2) gives the box, never an overlay of part of the screen. A pixel whose compressed
#     stream holds 2 GiB gives the box at once, not after seconds of inflating.
#   - A picture that takes its time to read (a slow disk, made so by strace for that one
#     file): meanwhile the window paints, Escape cancels the pick, and the close box ends the
#     program with its settings saved.
#   - The portal answers late: the pointer over the window shows the wait once the moment has
#     passed and not before, and is as it was after Escape; an answer within the moment shows
#     no wait cursor at all.
#   - KWin's own screenshots (a stand-in KWin beside it), asked first: a writer that never
#     polls gets every byte through; data shorter than described, or a picture larger than any
#     screen, says (read as a screen reader reads the box) that the picture could not be read;
#     KWin's wait keeps the window painting, Escape and the close box work in it; a refusal
#     sends the pick, and the later ones, to the portal.
#   - The portal never answers: SIGTERM ends the program, its settings saved; the X server's
#     going away saves the settings as the program holds them, and the program ends.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
# shellcheck source=lib/bus.sh
source "$(dirname "$0")/lib/bus.sh"
FAKE_PORTAL=${3:-}
e2e_init "$@"
[[ -n $FAKE_PORTAL && -x $FAKE_PORTAL ]] || e2e_fatal "fake portal not given or not executable: '$FAKE_PORTAL'"
command -v dbus-daemon >/dev/null || e2e_fatal "dbus-daemon is not installed"
e2e_start_x

# --- a private session bus and the stand-in portal on it ------------------------------------

# It can start the accessibility bus, and nothing else: no real portal in the stand-in's place
# (and no dconf: the bus's switches are kept in the launcher's memory).
mkdir -p "$E2E_TMP/services"
cp /usr/share/dbus-1/services/org.a11y.Bus.service "$E2E_TMP/services/" || e2e_fatal "the accessibility bus is not installed"
e2e_bus_config session "$XDG_RUNTIME_DIR/bus-portal" "$E2E_TMP/services" >"$E2E_TMP/bus.conf"
e2e_start_session_bus "$E2E_TMP/bus.conf" "$E2E_TMP/bus.log" GSETTINGS_BACKEND=memory
E2E_SPAWNED+=("$E2E_BUS_DAEMON_PID")

ANSWER=$E2E_TMP/answer
PORTAL_LOG=$E2E_TMP/portal.log
answer() { printf '%s\n' "$*" >"$ANSWER"; }
answer never
"$FAKE_PORTAL" "$ANSWER" >"$PORTAL_LOG" 2>&1 &
E2E_SPAWNED+=("$!")
e2e_wait_for 10 grep -qx ready "$PORTAL_LOG" || e2e_fatal "the stand-in portal did not start: $(cat "$PORTAL_LOG")"
requests() { grep -c '^request ' "$PORTAL_LOG"; }

# The accessibility bus beside it, switched on as a screen reader does, to read the boxes' texts.
ATSPI_READ=$E2E_LIBDIR/atspi_read.py
a11y_set()
{
    timeout 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" variant:boolean:true
}
e2e_wait_for 10 a11y_set IsEnabled >/dev/null || e2e_fatal "the accessibility bus did not start"
a11y_set ScreenReaderEnabled >/dev/null || e2e_fatal "the screen reader switch is not there"
atspi() { timeout 30 /usr/bin/python3 "$ATSPI_READ" "$E2E_PID" "$@"; }
requests_above() { (($(requests) > $1)); }

# --- what the answers name ------------------------------------------------------------------

PICTURES=$HOME/Pictures
mkdir -p "$PICTURES"
"$E2E_PIXEL" coord-png 1024 768 "$PICTURES/photo.png" || e2e_fatal "cannot make the photo"
ln -s photo.png "$PICTURES/link.png"
printf 'Dear Sir,\nthis is no picture.\n' >"$HOME/letter.txt"
mkfifo "$E2E_TMP/fifo"
DEVICE=$E2E_TMP/zero
mknod "$DEVICE" c 1 5 2>/dev/null || DEVICE=
"$E2E_PIXEL" coord-png 800 600 "$E2E_TMP/small.png" || e2e_fatal "cannot make a small picture"
"$E2E_PIXEL" coord-png 32768 2 "$E2E_TMP/strip.png" || e2e_fatal "cannot make a strip"
"$E2E_PIXEL" coord-png 2048 1534 "$E2E_TMP/row-short.png" || e2e_fatal "cannot make a picture"
BOMB=$E2E_TMP/bomb.png
/usr/bin/python3 "$E2E_LIBDIR/png_bomb.py" 1 1 2048 "$BOMB" 2>/dev/null || BOMB=
e2e_prepare_app
SETTINGS=$(lt_settings)
printf '; kept by hand\n[Mine]\nNote=mine\n' >"$SETTINGS"

# fingerprint PATH: what it is and what it holds, without following a link at its end.
fingerprint()
{
    stat -c '%F %i %s %Y %h' -- "$1" 2>&1
    if [[ -L $1 ]]; then
        readlink -- "$1"
    elif [[ -f $1 ]]; then
        cksum <"$1"
    fi
}

FRESH_RGB="18 52 86" # the stand-in's fresh picture
rgb_of() { sed -E 's/#(..)(..)(..)/0x\1 0x\2 0x\3/' | xargs printf '%d %d %d'; }
PHOTO_RGB=$(e2e_coord_hex 5 5 | rgb_of)
ROWS=( # what | how the portal answers | what the program shows | what becomes of the file
    # (removed, kept as it was, or there with both its names) | seconds until it shows
    "the portal's own fresh shot|fresh $PICTURES/Screenshot.png|$FRESH_RGB|removed"
    "a fresh shot with a second name|fresh+link $PICTURES/Twice.png|$FRESH_RGB|there"
    "a photo of the user's|file $PICTURES/photo.png|$PHOTO_RGB|kept"
    "a link to a picture|file $PICTURES/link.png|box|kept"
    "a document|file $HOME/letter.txt|box|kept"
    "the settings file itself|file $SETTINGS|box|kept"
    "a FIFO|file $E2E_TMP/fifo|box|kept"
    "a device node|file $DEVICE|box|kept"
    "nothing at all|file $E2E_TMP/missing.png|box|kept"
    "a picture smaller than the screen|file $E2E_TMP/small.png|box|kept"
    "a picture 32768 x 2|file $E2E_TMP/strip.png|box|kept"
    "a picture a row short at scale 2|file $E2E_TMP/row-short.png|box|kept"
    "a pixel whose stream holds 2 GiB|file $BOMB|box|kept|2"
)

BOX_TITLE='画面上の色を取得'
find_box() { BOX=$(lt_window_named "$BOX_TITLE") && [[ -n $BOX ]]; }
box_or_overlay() { find_box || e2e_find_overlay; }
# Whichever the pick showed, answered: the box by its button, the frozen screen by Escape.
close_box_or_overlay()
{
    if find_box; then
        e2e_activate "$BOX"
        e2e_key Return
        e2e_expect e2e_wait_for 5 lt__fewer_windows 1
    elif e2e_find_overlay; then
        e2e_key Escape
        e2e_expect e2e_wait_for 5 e2e_overlay_gone
    fi
}

E2E_APP_ENV=(XDG_SESSION_TYPE=wayland)
e2e_launch_app
e2e_click_area "${RED_LEFT[@]}"
e2e_click_area "${BLUE_LEFT[@]}"
e2e_wait_area_pixel "${BG_LEFT[@]}" "254 255 254" 3 >/dev/null

for row in "${ROWS[@]}"; do
    IFS='|' read -r what how shows becomes within <<<"$row"
    path=${how#* }
    if [[ $what == "a device node" && -z $DEVICE ]]; then
        e2e_log "note: no device node can be made here (not root); that case is left out"
        continue
    fi
    if [[ -z $path ]]; then
        e2e_log "note: $what cannot be made here (Python); that case is left out"
        continue
    fi
    before=$(fingerprint "$path")
    answer "$how"
    asked=$(requests)
    e2e_click_area "${PIPETTE[@]}"
    if ! e2e_wait_for 10 requests_above "$asked"; then
        ((++E2E_FAILURES))
        e2e_log "FAIL: $what: the capture command did not ask the portal"
        continue
    fi
    asked_at=$SECONDS
    if ! e2e_wait_for "${within:-10}" box_or_overlay; then
        ((++E2E_FAILURES))
        e2e_log "FAIL: $what: neither a box nor the frozen screen within ${within:-10} s" \
            "(the program hangs, or shows part of the screen?)"
        e2e_wait_for 20 box_or_overlay || break
    fi
    e2e_log "$what: shown within $((SECONDS - asked_at)) s of the request"
    if [[ $shows == box ]]; then
        e2e_expect_eq "box" "$(find_box && echo box || echo "the frozen screen")" "$what: a box"
    else
        e2e_expect_eq "frozen screen" "$(e2e_find_overlay && echo "frozen screen" || echo box)" "$what: shown"
        e2e_expect_eq "$shows" "$(e2e_pixel 5 5)" "$what: the frozen screen shows the answer's picture"
    fi
    if [[ $becomes == removed ]]; then
        e2e_expect_eq "gone" "$([[ -e $path || -L $path ]] && echo "still there" || echo gone)" "$what: removed"
    elif [[ $becomes == there ]]; then
        e2e_expect_eq "2" "$(stat -c %h -- "$path" 2>&1)" "$what: both names left"
    else
        e2e_expect_eq "$before" "$(fingerprint "$path")" "$what: left as it was"
    fi
    close_box_or_overlay
done
e2e_expect_eq "$PICTURES/Twice.png $PICTURES/Twice.png.also $PICTURES/link.png $PICTURES/photo.png" \
    "$(find "$PICTURES" -mindepth 1 | LC_ALL=C sort | paste -sd ' ')" \
    "nothing else in the pictures folder"
e2e_expect kill -0 "$E2E_PID"

# --- KWin's own screenshots ------------------------------------------------------------------
# Where KWin offers ScreenShot2 it is asked first: a stand-in KWin on the same bus answers as
# the test says. A writer that never polls gets every byte (the pipe's end it is given blocks);
# data shorter than KWin described, or none, says the picture could not be read, and so does a
# picture larger than any screen, at once; while KWin takes its time the window paints, Escape
# cancels and the close box closes and saves. A refusal sends the pick to the portal, and the
# later picks of the run straight there.

KWIN_ANSWER=$E2E_TMP/kwin-answer
KWIN_LOG=$E2E_TMP/kwin.log
kwin_answer() { printf '%s\n' "$*" >"$KWIN_ANSWER"; }
kwin_answer never
answer never # only KWin is to answer these picks
"$FAKE_PORTAL" --kwin "$KWIN_ANSWER" >"$KWIN_LOG" 2>&1 &
KWIN_PID=$!
E2E_SPAWNED+=("$KWIN_PID")
e2e_wait_for 10 grep -qx ready "$KWIN_LOG" || e2e_fatal "the stand-in KWin did not start: $(cat "$KWIN_LOG")"
kwin_requests() { grep -c '^request ' "$KWIN_LOG"; }
kwin_requests_above() { (($(kwin_requests) > $1)); }

# box_says TEXT: the box's text, as a screen reader reads it, is TEXT.
box_says() { atspi texts | grep -qxF "$1"; }
UNREADABLE='ﾃﾞｽｸﾄｯﾌﾟから受け取った画面の写しを読めませんでした。'
# kwin_pick WHAT SECONDS: the capture command, KWin asked; then a box or the overlay within
# SECONDS.
kwin_pick()
{
    local asked
    asked=$(kwin_requests)
    e2e_click_area "${PIPETTE[@]}"
    e2e_wait_for 10 kwin_requests_above "$asked" || { e2e_expect_eq "asked" "not asked" "$1: KWin asked"; return 1; }
    e2e_wait_for "$2" box_or_overlay && return 0
    e2e_expect_eq "a box or the frozen screen within $2 s" "neither" "$1"
    return 1
}

read -r root_w root_h < <(e2e_root_size)
KWIN_RGB="101 67 33" # the stand-in's picture
KWIN_ROWS=( # what | how KWin answers | what the program shows, in at most 4 s
    "KWin writing plainly|plain $root_w $root_h|$KWIN_RGB"
    "KWin's data shorter than it said|short $root_w $root_h|box"
    "KWin's description without data|none $root_w $root_h|box"
    "a picture of 2^31 bytes|hold 32768 16384|box"
)
for row in "${KWIN_ROWS[@]}"; do
    IFS='|' read -r what how shows <<<"$row"
    kwin_answer "$how"
    kwin_pick "$what" 4 || { close_box_or_overlay; continue; }
    if [[ $shows == box ]]; then
        e2e_expect_eq "box" "$(find_box && echo box || echo "the frozen screen")" "$what: a box"
        e2e_expect e2e_wait_for 5 box_says "$UNREADABLE"
    else
        e2e_expect_eq "frozen screen" "$(e2e_find_overlay && echo "frozen screen" || echo box)" "$what: shown"
        e2e_expect_eq "$shows" "$(e2e_pixel 5 5)" "$what: the frozen screen shows KWin's picture"
    fi
    close_box_or_overlay
done
e2e_expect grep -q '^wrote ' "$KWIN_LOG"
e2e_expect_eq "" "$(grep '^write failed' "$KWIN_LOG")" "KWin's plain writes all went through"

# KWin takes its time: the window paints (hidden and shown again, it shows its colour), the
# wait cursor comes, Escape cancels at once (the next pick is taken straight away).
kwin_answer never
asked=$(kwin_requests)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 kwin_requests_above "$asked"
e2e__x xdotool windowminimize --sync "$E2E_WID" >/dev/null 2>&1
e2e__x xdotool windowmap --sync "$E2E_WID" >/dev/null 2>&1
e2e__x xdotool windowactivate "$E2E_WID" >/dev/null 2>&1
e2e_expect_eq "254 255 254" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "254 255 254" 3)" \
    "KWin's wait: the window paints"
e2e_key Escape
kwin_answer plain "$root_w" "$root_h"
kwin_pick "after Escape in KWin's wait" 3 && e2e_expect e2e_find_overlay
close_box_or_overlay

# The close box in KWin's wait: the program ends at once, saved.
kwin_answer never
asked=$(kwin_requests)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 kwin_requests_above "$asked"
e2e_expect e2e_close_app 3
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after the close box in KWin's wait"
e2e_expect_eq "254 255 254" \
    "$(for key in Red Green Blue; do lt_ini_value "$SETTINGS" Color "$key"; done | paste -sd ' ')" \
    "saved after the close box in KWin's wait"

# Refused: the portal's picture, shown as soon; the next pick does not ask KWin again.
e2e_launch_app
kwin_answer refuse
answer fresh "$PICTURES/Screenshot.png"
asked=$(requests)
kwin_pick "KWin refuses" 4
e2e_expect requests_above "$asked"
e2e_expect_eq "$FRESH_RGB" "$(e2e_find_overlay && e2e_pixel 5 5)" "KWin refuses: the portal's picture"
close_box_or_overlay
kwin_asked=$(kwin_requests) asked=$(requests)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 requests_above "$asked"
e2e_expect e2e_wait_for 5 box_or_overlay
close_box_or_overlay
e2e_expect_eq "$kwin_asked" "$(kwin_requests)" "after a refusal KWin is not asked again"
e2e_stop_pid "$KWIN_PID"

# --- the pointer while the desktop is asked --------------------------------------------------
# A wait longer than a moment (400 ms) shows the wait cursor over the program's window, not
# sooner, and Escape brings the pointer back as it was; an answer within the moment shows no
# wait cursor at all. The rest of the screen keeps the desktop's pointer (the program holds no
# grab: the desktop may ask the user). Read from the X server (XFixes): the shown cursor, and
# each change of it (every frame of an animated one) with its time, beside the time the portal
# was asked.

# cursor_shape: "HASH NAME" of the shown cursor; cursor_serial: the server's number of it.
cursor_shape() { e2e__x "$E2E_PIXEL" cursor | cut -d' ' -f2-; }
cursor_serial() { e2e__x "$E2E_PIXEL" cursor | cut -d' ' -f1; }
shape_is() { [[ $(cursor_shape) == "$1" ]]; }
serial_is() { [[ $(cursor_serial) == "$1" ]]; }
serial_is_not() { [[ $(cursor_serial) != "$1" ]]; }
# request_ms N: when the portal took its Nth call. changes_since MS: the cursor's changes from
# then on, "T SERIAL NAME" each.
request_ms() { awk -v n="$1" '$1 == "request" && $2 == n { print $3 }' "$PORTAL_LOG"; }
CURSOR_LOG=$E2E_TMP/cursor.log
changes_since() { awk -v t="$1" '$1 != "watching" && $1 >= t' "$CURSOR_LOG"; }

read -r area_x area_y < <(e2e_area_origin)
OVER_WINDOW=($((area_x + PIPETTE[0])) $((area_y + PIPETTE[1])))
OVER_SCREEN=($((root_w - 10)) $((root_h - 10)))
e2e_move "${OVER_SCREEN[@]}"
SCREEN_SHAPE=$(cursor_shape) SCREEN_SERIAL=$(cursor_serial)
e2e_move "${OVER_WINDOW[@]}"
WINDOW_SHAPE=$(cursor_shape) WINDOW_SERIAL=$(cursor_serial)

"$E2E_PIXEL" cursor-watch 100000 >"$CURSOR_LOG" 2>&1 &
E2E_SPAWNED+=("$!")
e2e_wait_for 10 grep -qx watching "$CURSOR_LOG" || e2e_fatal "cannot watch the cursor: $(cat "$CURSOR_LOG")"

answer never
asked=$(requests)
e2e_click "${OVER_WINDOW[@]}"
e2e_expect e2e_wait_for 10 requests_above "$asked"
asked_at=$(request_ms $((asked + 1)))
if e2e_expect e2e_wait_for 10 serial_is_not "$WINDOW_SERIAL"; then
    read -r shown_at _ < <(changes_since "$asked_at")
    e2e_log "the pointer changed $((shown_at - asked_at)) ms after the portal was asked"
    e2e_expect test $((shown_at - asked_at)) -ge 400 # not before the moment has passed
fi
e2e_move "${OVER_SCREEN[@]}"
e2e_wait_for 5 serial_is "$SCREEN_SERIAL" || true
e2e_expect_eq "$SCREEN_SHAPE" "$(cursor_shape)" "the desktop's pointer over the screen in the wait"
e2e_move "${OVER_WINDOW[@]}"
e2e_expect e2e_wait_for 10 serial_is_not "$SCREEN_SERIAL"
# The wait cursor's frames: what the window has shown since the request.
WAIT_SERIALS=$(changes_since "$asked_at" | awk -v w="$WINDOW_SERIAL" -v s="$SCREEN_SERIAL" '
    $2 != w && $2 != s { print $2 }' | sort -u | paste -sd ' ')
e2e_expect test -n "$WAIT_SERIALS"
e2e_key Escape
# The same look, though not necessarily the same cursor: Qt may set its arrow where the window
# had none of its own.
e2e_expect e2e_wait_for 10 shape_is "$WINDOW_SHAPE"

answer after 100 fresh "$PICTURES/Quick.png"
asked=$(requests)
e2e_click "${OVER_WINDOW[@]}"
e2e_expect e2e_wait_for 10 requests_above "$asked"
asked_at=$(request_ms $((asked + 1)))
if e2e_expect e2e_wait_for 10 e2e_find_overlay; then
    e2e_key Escape
    e2e_expect e2e_wait_for 5 e2e_overlay_gone
fi
e2e_expect_eq "" "$(changes_since "$asked_at" | awk -v wait=" $WAIT_SERIALS " 'index(wait, " " $2 " ")')" \
    "no wait cursor for an answer within the moment"

# --- a picture that takes its time to read --------------------------------------------------
# strace makes every read of that one file take seconds, as a slow disk or share would; the
# program meanwhile paints its window (after xrefresh has painted the whole screen black),
# Escape cancels the pick with neither box nor overlay, and the close box ends the program
# with its settings saved. Sanitizers cannot look for leaks in a traced process: not here.

SLOW=$PICTURES/slow.png
"$E2E_PIXEL" coord-png 1024 768 "$SLOW" || e2e_fatal "cannot make the slow picture"
# slow_reads PID: every read of the slow picture by the program takes 3 s from now on.
can_slow=
command -v xrefresh >/dev/null && e2e_can_trace && can_slow=1
slow_reads()
{
    e2e_spawn strace -qq -f -o /dev/null -P "$SLOW" -e trace=read,pread64,readv \
        -e inject=read,pread64,readv:delay_enter=3000000 -p "$1"
    e2e_wait_for 5 e2e_traced "$1"
}
window_painted() { [[ $(e2e_area_pixel "${BG_LEFT[@]}") == "254 255 254" ]]; }
if [[ -z $can_slow ]]; then
    e2e_log "SKIP (slow picture): strace cannot attach to a process here, or no xrefresh"
else
    e2e_close_app
    E2E_APP_ENV=(XDG_SESSION_TYPE=wayland ASAN_OPTIONS=detect_leaks=0)
    e2e_launch_app
    E2E_APP_ENV=(XDG_SESSION_TYPE=wayland)
    slow_reads "$E2E_PID" || e2e_fatal "strace did not attach"
    answer "file $SLOW"
    asked=$(requests)
    e2e_click_area "${PIPETTE[@]}"
    e2e_expect e2e_wait_for 10 requests_above "$asked"
    sleep 0.5
    e2e__x xrefresh -black
    e2e_expect e2e_wait_for 2 window_painted
    e2e_activate
    e2e_key Escape
    # The read is over 3 s or more after the answer; a pick not cancelled would show by then.
    sleep 5
    e2e_expect_eq "neither" "$(find_box && echo box || (e2e_find_overlay && echo overlay) || echo neither)" \
        "Escape while the picture is read: neither box nor overlay"
    e2e_click_area "${RED_LEFT[@]}" # the window takes commands again
    e2e_expect e2e_wait_area_pixel "${BG_LEFT[@]}" "253 255 254" 3

    asked=$(requests)
    e2e_click_area "${PIPETTE[@]}"
    e2e_expect e2e_wait_for 10 requests_above "$asked"
    sleep 0.5
    e2e__x "$E2E_PIXEL" close "$E2E_WID" >/dev/null
    e2e_expect e2e_wait_app_exit 10 "the close box while the picture is read"
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after the close box while the picture is read"
    e2e_expect_eq "253 255 254" \
        "$(for key in Red Green Blue; do lt_ini_value "$SETTINGS" Color "$key"; done | paste -sd ' ')" \
        "saved after the close box while the picture is read"
    e2e_expect_eq "$(cksum <"$PICTURES/photo.png")" "$(cksum <"$SLOW")" "the slow picture kept"
    e2e_launch_app
    e2e_click_area "${RED_RIGHT[@]}"
    e2e_wait_area_pixel "${BG_LEFT[@]}" "254 255 254" 3 >/dev/null
fi

# --- the portal never answers ----------------------------------------------------------------
# A polite end (a logout's SIGTERM) still ends the program at once, saved; so does the X
# server's going away.

answer never
asked=$(requests)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 requests_above "$asked"
kill -s TERM "$E2E_PID"
e2e_expect e2e_wait_app_exit 10 "SIGTERM during the portal's wait"
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after SIGTERM during the portal's wait"
e2e_expect_eq "254 255 254" \
    "$(for key in Red Green Blue; do lt_ini_value "$SETTINGS" Color "$key"; done | paste -sd ' ')" \
    "saved after SIGTERM during the portal's wait"

e2e_launch_app
e2e_click_area "${RED_LEFT[@]}"
e2e_wait_area_pixel "${BG_LEFT[@]}" "253 255 254" 3 >/dev/null
asked=$(requests)
e2e_click_area "${PIPETTE[@]}"
e2e_expect e2e_wait_for 10 requests_above "$asked"
kill -s KILL "$E2E_XVFB_PID"
e2e_expect e2e_wait_app_exit 10 "the X server's end during the portal's wait"
e2e_expect_eq "253 255 254" \
    "$(for key in Red Green Blue; do lt_ini_value "$SETTINGS" Color "$key"; done | paste -sd ' ')" \
    "saved when the X server went away"
e2e_expect grep -qx 'Note=mine' "$SETTINGS"
e2e_expect_eq "" "$(find "$E2E_APPDIR" -name 'Dapplewick.ini?*')" "no temporary file left beside it"
e2e_done
