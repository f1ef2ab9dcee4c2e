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
#   - The portal never answers: SIGTERM ends the program, its settings saved; the X server's
#     going away saves the settings as the program holds them, and the program ends.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lifetime_lib.sh
source "$(dirname "$0")/lifetime_lib.sh"
# shellcheck source=bus.sh
source "$(dirname "$0")/bus.sh"
FAKE_PORTAL=${3:-}
e2e_init "$@"
[[ -n $FAKE_PORTAL && -x $FAKE_PORTAL ]] || e2e_fatal "fake portal not given or not executable: '$FAKE_PORTAL'"
command -v dbus-daemon >/dev/null || e2e_fatal "dbus-daemon is not installed"
e2e_start_x

# --- a private session bus and the stand-in portal on it ------------------------------------

e2e_bus_config session "$XDG_RUNTIME_DIR/bus-portal" >"$E2E_TMP/bus.conf"
e2e_start_session_bus "$E2E_TMP/bus.conf" "$E2E_TMP/bus.log"
E2E_SPAWNED+=("$E2E_BUS_DAEMON_PID")

ANSWER=$E2E_TMP/answer
PORTAL_LOG=$E2E_TMP/portal.log
answer() { printf '%s\n' "$*" >"$ANSWER"; }
answer never
"$FAKE_PORTAL" "$ANSWER" >"$PORTAL_LOG" 2>&1 &
E2E_SPAWNED+=("$!")
e2e_wait_for 10 grep -qx ready "$PORTAL_LOG" || e2e_fatal "the stand-in portal did not start: $(cat "$PORTAL_LOG")"
requests() { grep -c '^request ' "$PORTAL_LOG"; }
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
PHOTO_RGB=$(e2e_coord_hex 5 5 | sed -E 's/#(..)(..)(..)/0x\1 0x\2 0x\3/' | xargs printf '%d %d %d')
ROWS=( # what | how the portal answers | what the program shows | what becomes of the file
    # (removed, kept as it was, or there with both its names)
    "the portal's own fresh shot|fresh $PICTURES/Screenshot.png|$FRESH_RGB|removed"
    "a fresh shot with a second name|fresh+link $PICTURES/Twice.png|$FRESH_RGB|there"
    "a photo of the user's|file $PICTURES/photo.png|$PHOTO_RGB|kept"
    "a link to a picture|file $PICTURES/link.png|box|kept"
    "a document|file $HOME/letter.txt|box|kept"
    "the settings file itself|file $SETTINGS|box|kept"
    "a FIFO|file $E2E_TMP/fifo|box|kept"
    "a device node|file $DEVICE|box|kept"
    "nothing at all|file $E2E_TMP/missing.png|box|kept"
)

BOX_TITLE='画面上の色を取得'
find_box() { BOX=$(lt_window_named "$BOX_TITLE") && [[ -n $BOX ]]; }
box_or_overlay() { find_box || e2e_find_overlay; }

E2E_APP_ENV=(XDG_SESSION_TYPE=wayland)
e2e_launch_app
e2e_click_area "${RED_LEFT[@]}"
e2e_click_area "${BLUE_LEFT[@]}"
e2e_wait_area_pixel "${BG_LEFT[@]}" "254 255 254" 3 >/dev/null

for row in "${ROWS[@]}"; do
    IFS='|' read -r what how shows becomes <<<"$row"
    path=${how#* }
    if [[ $what == "a device node" && -z $DEVICE ]]; then
        e2e_log "note: no device node can be made here (not root); that case is left out"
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
    if ! e2e_wait_for 10 box_or_overlay; then
        ((++E2E_FAILURES))
        e2e_log "FAIL: $what: neither a box nor the frozen screen within 10 s (the program hangs?)"
        break
    fi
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
    if find_box; then
        e2e_activate "$BOX"
        e2e_key Return
        e2e_expect e2e_wait_for 5 lt__fewer_windows 1
    elif e2e_find_overlay; then
        e2e_key Escape
        e2e_expect e2e_wait_for 5 e2e_overlay_gone
    fi
done
e2e_expect_eq "$PICTURES/Twice.png $PICTURES/Twice.png.also $PICTURES/link.png $PICTURES/photo.png" \
    "$(find "$PICTURES" -mindepth 1 | LC_ALL=C sort | paste -sd ' ')" \
    "nothing else in the pictures folder"
e2e_expect kill -0 "$E2E_PID"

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
