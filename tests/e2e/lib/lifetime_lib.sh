# shellcheck shell=bash disable=SC2034  # E2E_EXIT_STATUS is read by the test scripts
# Helpers on top of lib.sh for the tests of the window's lifetime, its stacking layer and its
# commands: ending through the menu, reading the settings file, the window manager's layer and
# stacking order, and the program's message boxes. Source it after lib.sh.

# lt_settings: path of the settings file beside the program's copy.
lt_settings() { echo "$E2E_APPDIR/Dapplewick.ini"; }

# lt_app_windows: the visible windows of the running program, one id a line.
lt_app_windows() { e2e__x xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null; }

lt__more_windows() { (($(lt_app_windows | wc -l) > $1)); }
lt__fewer_windows() { (($(lt_app_windows | wc -l) <= $1)); }

# lt_menu KEY...: opens a menu of the main window by its access key and picks an item, each key
# sent only once the previous one has shown its popup (a Qt menu is a window of its own).
# lt_menu alt+f e is the exit command.
lt_menu()
{
    local before
    e2e_activate
    before=$(lt_app_windows | wc -l)
    e2e_key "$1"
    e2e_wait_for 5 lt__more_windows "$before" || e2e_log "no popup after $1"
    shift
    (($# == 0)) || e2e_key "$@"
}

# lt_wait_popups_gone: waits until only the main window is left on screen.
lt_wait_popups_gone() { e2e_wait_for "${1:-5}" lt__fewer_windows 1; }

# lt_exit_by_menu [SECONDS]: the exit command, ﾌｧｲﾙ(&F) then 終了(&E); waits for the program to
# end like e2e_close_app does and leaves the exit status in E2E_EXIT_STATUS.
lt_exit_by_menu()
{
    [[ -n $E2E_PID ]] || return 1
    lt_menu alt+f e
    e2e_wait_app_exit "${1:-$E2E_TIMEOUT}" "the exit command"
}

# lt_ini_value FILE SECTION KEY: the value text of the first such key, names compared without
# regard to case, CR and blanks around the "=" dropped; fails when the key is not there.
lt_ini_value()
{
    awk -v want_section="${2,,}" -v want_key="${3,,}" '
        { sub(/\r$/, "") }
        /^[ \t]*\[/ { s = $0; sub(/^[ \t]*\[[ \t]*/, "", s); sub(/[ \t]*\].*$/, "", s)
                      inside = (tolower(s) == want_section); next }
        inside && index($0, "=") {
            k = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", k)
            if (tolower(k) == want_key) {
                v = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t]+$/, "", v)
                print v; found = 1; exit
            }
        }
        END { exit !found }' "$1"
}

# lt_ini_masked FILE: the file's text with the values of Top and Left replaced by "*", so files
# from windows at different places compare equal.
lt_ini_masked() { sed -E 's/^((Top|Left)=)[^\r]*/\1*/' "$1"; }

# lt_expect_frame_at_twips TOP LEFT WHAT: the window's frame stands at the given twips.
lt_expect_frame_at_twips()
{
    local x y
    read -r x y _ _ < <(e2e_frame_geometry)
    e2e_expect_eq "$1 $2" "$((y * 15)) $((x * 15))" "$3"
}

# lt_above [WID]: true while the window manager keeps the window above others.
lt_above() { e2e_wm_state "${1:-$E2E_WID}" | grep -q '_NET_WM_STATE_ABOVE'; }
lt_not_above() { ! lt_above "$@"; }

# lt_stacking: the managed windows from bottom to top, as decimal ids, one a line.
lt_stacking()
{
    local id
    for id in $(e2e__x xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# *//p' | tr -d ','); do
        printf '%d\n' "$id"
    done
}

# lt_stack_index WID: the window's place in the stacking order (0 is the bottom); -1 if absent.
lt_stack_index()
{
    local index
    index=$(lt_stacking | grep -n -x -- "$(printf '%d' "$1")" | cut -d: -f1)
    echo $((${index:-0} - 1))
}

# lt_window_named NAME: the id of a visible window whose name is exactly NAME.
lt_window_named()
{
    e2e__x xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}

lt__window_named() { [[ -n $(lt_window_named "$1") ]]; }

# lt_wait_window_named NAME [SECONDS]: waits for such a window; prints its id.
lt_wait_window_named()
{
    e2e_wait_for "${2:-5}" lt__window_named "$1" || return 1
    lt_window_named "$1"
}
