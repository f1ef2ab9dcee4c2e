#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119,SC2317  # optional arguments; indirect calls
# The window's commands under a real X server: Ctrl+C copies the hex text and pushes the colour
# into the history (newest at the left), as Alt+E C Return do, a swatch click recalls its
# colour, the clear question keeps the history on No and whitens it on Yes, and the ReadMe
# command hands readme.txt to the desktop's opener or, when there is no such file, says so in
# a box.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x

# A desktop opener that only notes what it was asked to open, found first on PATH.
OPENER_LOG=$E2E_TMP/opener.log
mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OPENER_LOG"
EOF
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH=$E2E_TMP/bin:$PATH

record_is() { [[ $(e2e_area_pixel "$1" "$2") == "$3" ]]; }
expect_record() # expect_record INDEX-POINT... "R G B" WHAT
{
    e2e_wait_for 3 record_is "$1" "$2" "$3"
    e2e_expect_eq "$3" "$(e2e_area_pixel "$1" "$2")" "$4"
}

# A known colour and auto-copy off, so only the copy command can fill the clipboard.
e2e_prepare_app
printf '[Color]\nRed=18\nGreen=52\nBlue=86\n[Copy]\nAutoCopy=0\n' >"$(lt_settings)"
e2e_launch_app
e2e_expect_eq "18 52 86" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "18 52 86" 3)" "start colour"
e2e_expect_eq "" "$(e2e_clipboard)" "clipboard untouched at start with auto-copy off"
e2e_expect_eq "255 255 255" "$(e2e_area_pixel "${RECORD1[@]}")" "picRecord1 empty at start"

# --- copy and recall ------------------------------------------------------------------------

e2e_activate
e2e_key ctrl+c
e2e_expect_eq "#123456" "$(e2e_wait_clipboard '#123456' 3)" "Ctrl+C: clipboard"
expect_record "${RECORD1[@]}" "18 52 86" "Ctrl+C: picRecord1"

# A second colour, copied: it goes to the left, the first moves to slot 2.
e2e_click_area "${RED_RIGHT[@]}"
e2e_expect_eq "19 52 86" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "19 52 86" 3)" "red one step up"
e2e_expect_eq "#123456" "$(e2e_clipboard)" "no copy on a change with auto-copy off"
e2e_activate
e2e_key ctrl+c
e2e_expect_eq "#133456" "$(e2e_wait_clipboard '#133456' 3)" "second Ctrl+C: clipboard"
expect_record "${RECORD1[@]}" "19 52 86" "second Ctrl+C: picRecord1"
expect_record "${RECORD2[@]}" "18 52 86" "second Ctrl+C: picRecord2"

e2e_click_area "${RECORD2[@]}"
e2e_expect_eq "18 52 86" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "18 52 86" 3)" "picRecord2 recalled"
e2e_expect_eq "#133456" "$(e2e_clipboard)" "a recall copies nothing with auto-copy off"

# --- the clear question ---------------------------------------------------------------------

# answer_box TITLE KEY WHAT MENU-KEY...: a menu command (lt_menu), then KEY to the box titled
# TITLE once it shows, which closes it; a failure of WHAT when no such box shows or it stays.
answer_box()
{
    local title=$1 key=$2 what=$3 box
    shift 3
    lt_menu "$@"
    if ! box=$(lt_wait_window_named "$title" 5); then
        ((++E2E_FAILURES))
        e2e_log "FAIL: $what: no box titled $title"
        return 1
    fi
    e2e_log "ok: $what: box titled $title"
    e2e_activate "$box"
    e2e_key "$key"
    e2e_expect e2e_wait_for 5 lt__gone "$box"
}
lt__gone() { ! lt_app_windows | grep -q -x -- "$1"; }

# 履歴ｸﾘｱ(&C) asks first.
answer_box '履歴ｸﾘｱ-確認' Escape "clear answered No" alt+f c
expect_record "${RECORD1[@]}" "19 52 86" "clear answered No: picRecord1 kept"
expect_record "${RECORD2[@]}" "18 52 86" "clear answered No: picRecord2 kept"

answer_box '履歴ｸﾘｱ-確認' Return "clear answered Yes" alt+f c
expect_record "${RECORD1[@]}" "255 255 255" "clear answered Yes: picRecord1 white"
expect_record "${RECORD2[@]}" "255 255 255" "clear answered Yes: picRecord2 white"

# --- the ReadMe command ---------------------------------------------------------------------

readme_present=$(dirname "$E2E_EXE")/readme.txt
[[ -f $readme_present ]] || e2e_fatal "the build put no readme.txt beside the program"
cp -- "$readme_present" "$E2E_APPDIR/readme.txt"

lt_menu alt+h r
e2e_expect e2e_wait_for 5 test -s "$OPENER_LOG"
# Qt hands the opener a file URL; either form names the same file.
opened=$(head -n1 "$OPENER_LOG" 2>/dev/null)
e2e_expect_eq "$E2E_APPDIR/readme.txt" "${opened#file://}" "ReadMe: the file given to the opener"
e2e_expect_eq "" "$(lt_window_named 'ﾍﾙﾌﾟ')" "ReadMe present: no box"

# Looked up afresh on each click: removed while running, then a folder of that name. The
# command says so in an error box, which OK closes.
rm -- "$E2E_APPDIR/readme.txt"
answer_box 'ﾍﾙﾌﾟ' Return "ReadMe removed" alt+h r
mkdir -- "$E2E_APPDIR/readme.txt"
answer_box 'ﾍﾙﾌﾟ' Return "ReadMe is a folder" alt+h r
e2e_expect_eq 1 "$(wc -l <"$OPENER_LOG")" "the opener ran once only"

# --- eleven distinct copies: the saved history holds the newest ten, newest first -----------

# The colour is 18 52 86 again; copy it, then ten more, each one red step up. The last through
# the menu: 編集 opens on 画面上の色を取得, C moves the mark on to ｺﾋﾟｰ (the other item with
# that letter) and Return copies, as Ctrl+C does.
copy_now() # copy_now RED [menu]: Ctrl+C (or the menu) once the colour with that red shows
{
    e2e_wait_area_pixel "${BG_LEFT[@]}" "$1 52 86" 3 >/dev/null
    if [[ ${2:-} == menu ]]; then
        lt_menu alt+e c Return
    else
        e2e_activate
        e2e_key ctrl+c
    fi
    e2e_wait_clipboard "$(printf '#%02X3456' "$1")" 3 >/dev/null
}
copy_now 18
for red in {19..28}; do
    e2e_click_area "${RED_RIGHT[@]}"
    copy_now "$red" "$( ((red < 28)) || echo menu)"
done
e2e_expect_eq "#1C3456" "$(e2e_clipboard)" "eleventh copy, Alt+E C Return: clipboard"
e2e_expect lt_wait_popups_gone
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status"
saved=
expected=
for n in {1..10}; do
    saved+="$(lt_ini_value "$(lt_settings)" Record "PicRecord$n") "
    expected+="$(((29 - n) + 52 * 256 + 86 * 65536)) "
done
e2e_expect_eq "$expected" "$saved" "saved history after eleven copies"
e2e_expect grep -q -x 'PicRecord1= 5649436' "$(lt_settings)"
e2e_done
