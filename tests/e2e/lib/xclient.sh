# shellcheck shell=bash disable=SC2034,SC2119,SC2120  # variables are read by the test scripts; optional arguments
# The X-client layer of every end-to-end harness: the test's private session, the program
# started as a fresh copy, and what a test does to its windows and reads back from them
# through the X display in $DISPLAY (Xvfb, or XWayland under sway, KWin or GNOME Shell), with
# xdotool, xwininfo, xprop and xclip. Nothing here knows which server or desktop runs; lib.sh
# and wayland_lib.sh start those and source this file after checks.sh.
#
# The program is E2E_PID with its main window E2E_WID (set by e2e_run_app); the client area
# below the menu bar is the window's bottom E2E_AREA_HEIGHT pixels. Every wait is bounded, one
# wait at most E2E_TIMEOUT seconds (20).

E2E_PID=${E2E_PID:-}
E2E_WID=${E2E_WID:-}
E2E_EXIT_STATUS=
E2E_AREA_HEIGHT=${E2E_AREA_HEIGHT:-$AREA_HEIGHT}
E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_APPDIR=${E2E_APPDIR:-}
E2E_APP=${E2E_APP:-}
E2E_APPLOG=${E2E_APPLOG:-}
# The e2e_pixel helper, for closing a window as its close button would.
E2E_PIXEL=${E2E_PIXEL:-}
E2E__CLIENT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

e2e__x() { timeout 10 "$@"; }

# --- the test's own session -----------------------------------------------------------------

# e2e_need_tools TOOL...: fails the test unless every TOOL is installed.
e2e_need_tools()
{
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || e2e_fatal "$tool is not installed"
    done
}

# e2e_need_executable WHAT FILE: fails the test unless the helper WHAT was given as FILE and
# may be run.
e2e_need_executable()
{
    [[ -n $2 && -x $2 ]] || e2e_fatal "$1 not given or not executable: '$2'"
}

# e2e_private_session DIR CLEANUP: CLEANUP runs however the script ends, and nothing of the
# user's desktop leaks in: home, config, cache, data and runtime folder under DIR, a fixed
# locale. Sanitizer builds: leaks of system libraries are not ours; ours still fail the exit
# status.
e2e_private_session()
{
    local dir=$1
    # shellcheck disable=SC2064  # the command is fixed now
    trap "$2" EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config
    export XDG_CACHE_HOME=$dir/home/.cache XDG_DATA_HOME=$dir/home/.local/share
    export XDG_RUNTIME_DIR=$dir/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$E2E__CLIENT_DIR/../../lsan.supp:print_suppressions=0}
}

# e2e_wm_ready: a window manager runs on the display (it has named its check window).
e2e_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# --- starting the program -------------------------------------------------------------------

# e2e_copy_app DIR EXE: DIR made afresh, holding only a copy of EXE, which E2E_APP names.
e2e_copy_app()
{
    E2E_APPDIR=$1
    rm -rf -- "$E2E_APPDIR"
    mkdir -p "$E2E_APPDIR"
    cp -- "$2" "$E2E_APPDIR/" || e2e_fatal "cannot copy $2"
    E2E_APP=$E2E_APPDIR/$(basename "$2")
}

# e2e_run_app MANAGED [NAME=VALUE...]: starts E2E_APP in E2E_APPDIR, with those words in its
# environment alone and its output added to E2E_APPLOG, and waits until its first window is
# viewable and MANAGED (a command) says the window manager has taken it. Sets E2E_PID and
# E2E_WID.
e2e_run_app()
{
    local managed=$1
    shift
    (cd "$E2E_APPDIR" && exec env "$@" "$E2E_APP") >>"$E2E_APPLOG" 2>&1 &
    E2E_PID=$!
    E2E_WID=
    local deadline=$((SECONDS + E2E_TIMEOUT)) wid
    while :; do
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fatal "the program exited before its window showed"
        wid=$(e2e_app_windows | head -n1)
        [[ -n $wid ]] && break
        ((SECONDS < deadline)) || e2e_fatal "no window on the X display $DISPLAY within ${E2E_TIMEOUT}s${E2E_NO_WINDOW_HINT:-}"
        sleep 0.05
    done
    E2E_WID=$wid
    e2e_wait_for "$E2E_TIMEOUT" "$managed" || e2e_fatal "the window manager did not take the window"
    e2e_log "window $E2E_WID of pid $E2E_PID: '$(e2e_window_name "$E2E_WID")' at $(e2e_geometry)"
}

# e2e_show_log TITLE FILE [LINES]: FILE on the test's output, indented, nothing when it is
# empty; with LINES only its last LINES lines, and without the notes sway's window manager
# makes of every request on a window already gone (noise in a desktop's log).
e2e_show_log()
{
    [[ -n $2 && -s $2 ]] || return 0
    e2e_log "$1:"
    if [[ -n ${3:-} ]]; then
        grep -v 'xwm.c.*xcb error' "$2" | tail -n "$3" | sed 's/^/  | /' >&2
    else
        sed 's/^/  | /' "$2" >&2
    fi
}

# --- reading windows ------------------------------------------------------------------------

e2e_window_id() { echo "$E2E_WID"; }

e2e_window_name() { e2e__x xdotool getwindowname "${1:-$E2E_WID}" 2>/dev/null; }

# e2e_geometry [WID]: "X Y W H" of the client window (no frame), X and Y on the root.
e2e_geometry()
{
    local info
    info=$(e2e__x xwininfo -id "${1:-$E2E_WID}" 2>/dev/null) || return 1
    awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
         /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
         END { if (w) print x, y, w, h; else exit 1 }' <<<"$info"
}

# e2e_app_windows: the program's viewable windows, one id a line.
e2e_app_windows() { e2e__x xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null; }

# e2e_client_origin: root position of the window's client area (the menu bar's top left).
e2e_client_origin()
{
    local x y w h
    read -r x y w h < <(e2e_geometry) || return 1
    echo "$x $y"
}

# e2e_area_origin: root position of the client area below the menu bar.
e2e_area_origin()
{
    local x y w h
    read -r x y w h < <(e2e_geometry) || return 1
    echo "$x $((y + h - E2E_AREA_HEIGHT))"
}

# e2e_find_overlay: the program's viewable window other than its main window that covers the
# whole root (the pick's overlay), left in E2E_OVERLAY; false while there is none.
E2E_OVERLAY=
E2E__SCREEN_SIZE=
e2e_find_overlay()
{
    local wid x y w h
    E2E_OVERLAY=
    [[ -n $E2E__SCREEN_SIZE ]] || E2E__SCREEN_SIZE=$(e2e_root_size) || return 1
    for wid in $(e2e_app_windows); do
        [[ $wid == "$E2E_WID" ]] && continue
        read -r x y w h < <(e2e_geometry "$wid") || continue
        if [[ "$x $y $w $h" == "0 0 $E2E__SCREEN_SIZE" ]]; then
            E2E_OVERLAY=$wid
            return 0
        fi
    done
    return 1
}

# e2e_root_size: "W H" of the root window. e2e_forget_root_size after the root has changed.
e2e_root_size()
{
    e2e__x xwininfo -root 2>/dev/null | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { if (w) print w, h; else exit 1 }'
}
e2e_forget_root_size() { E2E__SCREEN_SIZE=; }

# e2e_overlay_gone: the overlay e2e_find_overlay found is no longer viewable.
e2e_overlay_gone() { ! e2e__x xwininfo -id "$E2E_OVERLAY" 2>/dev/null | grep -q 'IsViewable'; }

e2e_wm_state() { e2e__x xprop -id "${1:-$E2E_WID}" _NET_WM_STATE; }

# e2e_clipboard: the clipboard's text, empty when nobody owns it.
e2e_clipboard() { e2e__x xclip -o -selection clipboard 2>/dev/null; }

# e2e_wait_clipboard TEXT [SECONDS]: waits for the clipboard to hold TEXT; prints the last text.
e2e_wait_clipboard() { e2e_wait_output "$1" "${2:-5}" e2e_clipboard; }

# --- driving --------------------------------------------------------------------------------

# e2e_activate [WID]: the keyboard focus to a window, through the window manager; true once it
# has it.
e2e_activate()
{
    local wid=${1:-$E2E_WID}
    e2e__x xdotool windowactivate "$wid" >/dev/null 2>&1
    e2e_wait_for 5 e2e__active "$wid" && return 0
    e2e__x xdotool windowfocus "$wid" >/dev/null 2>&1
    e2e_wait_for 2 e2e__active "$wid"
}

e2e__active() { [[ $(e2e__x xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

# e2e_move X Y: puts the pointer on a root point and waits until the server has it there.
# (xdotool's own --sync waits forever when the pointer is there already.)
e2e_move()
{
    e2e__x xdotool mousemove "$1" "$2" >/dev/null || return 1
    e2e_wait_for 5 e2e__pointer_at "$1" "$2"
}

e2e__pointer_at() { [[ $(e2e__x xdotool getmouselocation 2>/dev/null) == "x:$1 y:$2 "* ]]; }

# e2e_click X Y [BUTTON]: a click at a root point.
e2e_click()
{
    e2e_move "$1" "$2" || return 1
    e2e__x xdotool click "${3:-1}" >/dev/null
}

# e2e_click_client X Y [BUTTON] / e2e_click_area X Y [BUTTON]: relative to the client area or
# to the area below the menu bar.
e2e_click_client()
{
    local ox oy
    read -r ox oy < <(e2e_client_origin) || return 1
    e2e_click $((ox + $1)) $((oy + $2)) "${3:-1}"
}

e2e_click_area()
{
    local ox oy
    read -r ox oy < <(e2e_area_origin) || return 1
    e2e_click $((ox + $1)) $((oy + $2)) "${3:-1}"
}

# e2e_click_control NAME [BUTTON]: e2e_click_area at a point of controls.sh, in device pixels
# at E2E_LAYOUT_DPI.
e2e_click_control()
{
    local x y
    read -r x y < <(e2e_point "$1")
    e2e_click_area "$x" "$y" "${2:-1}"
}

# e2e_key KEY...: xdotool key names (alt+e, ctrl+c, Return) to whatever has the keyboard focus
# (or the grab), so an open menu gets them; call e2e_activate first to aim at the main window.
e2e_key() { timeout 20 xdotool key --clearmodifiers --delay 50 "$@" >/dev/null; }

# e2e_capture_command button | menu: the capture command as a user gives it, through the
# toolbar's pipette or the menu: 編集(&E), which opens with its first item, 画面上の色を取得,
# highlighted, then Return. (Its access key C is ｺﾋﾟｰ's too, and Qt only moves the highlight
# between items that share one.) Returns once the command is given, not once it has done
# anything.
e2e_capture_command()
{
    case $1 in
    button) e2e_click_control PIPETTE ;;
    menu)
        local before
        e2e_activate || e2e_log "the main window did not get the keyboard focus"
        before=$(e2e_app_windows | wc -l)
        e2e_key alt+e
        e2e_wait_for 5 e2e__more_windows "$before" || e2e_log "no menu popup after alt+e"
        e2e_key Return
        ;;
    *) e2e_fatal "e2e_capture_command: unknown way '$1'" ;;
    esac
}

e2e__more_windows() { (($(e2e_app_windows | wc -l) > $1)); }

# --- ending the program ---------------------------------------------------------------------

# e2e_close_app [SECONDS]: asks the window to close as the close button would (WM_DELETE_WINDOW,
# sent by the e2e_pixel helper in E2E_PIXEL) and waits for the program to end; its exit status
# is left in E2E_EXIT_STATUS. False if it did not end in time (it is killed then). Call it
# directly, not in $(...), or the status is lost.
e2e_close_app()
{
    [[ -n $E2E_PID ]] || return 1
    [[ -n $E2E_WID ]] && e2e__x "$E2E_PIXEL" close "$E2E_WID" >/dev/null
    e2e_wait_app_exit "${1:-$E2E_TIMEOUT}" "close"
}

# e2e_wait_app_exit SECONDS WHAT: waits for the program to end after WHAT asked it to, leaving
# its exit status in E2E_EXIT_STATUS; false (and the program killed) if it did not end in time.
e2e_wait_app_exit()
{
    local limit=$1
    E2E_EXIT_STATUS=
    [[ -n $E2E_PID ]] || return 1
    if ! e2e__wait_exit "$E2E_PID" "$limit"; then
        e2e_log "the program did not end within ${limit}s after $2"
        e2e_stop_app_hard
        return 1
    fi
    E2E_EXIT_STATUS=0
    wait "$E2E_PID" 2>/dev/null || E2E_EXIT_STATUS=$?
    E2E_PID='' E2E_WID=''
    return 0
}

e2e_stop_app_hard()
{
    [[ -n $E2E_PID ]] || return 0
    e2e_stop_pid "$E2E_PID"
    E2E_PID='' E2E_WID=''
}
