# shellcheck shell=bash disable=SC2034,SC2119,SC2120  # variables read by the scripts; optional arguments
# A real headless Wayland desktop for the end-to-end tests, started and stopped by the test:
# sway (wlroots' headless backend, software rendering, one output) with XWayland, a picture
# on the desktop's background, pipewire, and private session buses on which D-Bus activates
# xdg-desktop-portal with its wlr backend (Screenshot, through grim) and its gtk backend
# (Access, without which the portal offers no Screenshot). The program is started as on such
# a desktop and driven through XWayland with xdotool; what the screen shows is read back with
# grim, the clipboard with xclip.
#
#   source "$(dirname "$0")/wayland_lib.sh"
#   wl_init "$@"              # program, e2e_pixel, e2e_wayland_probe, e2e_wayland_rootshim
#   wl_start_desktop          # exits 77 (skip) only when sway cannot run here
#   wl_start_bus portal       # portal | no-screenshot (portal, no wlr backend) | empty
#   wl_launch_app             # a fresh copy started there; WL_PID, WL_WID
#   e2e_expect_eq "#050500" "$(wl_screen_hex 5 5)" "the background"
#   e2e_done
#
# sway refuses to run as root, which CI is: it checks that root cannot be regained after
# dropping it. e2e_wayland_rootshim, preloaded into sway alone, makes that check pass; sway
# then runs as the same user as everything else, so XWayland takes every client without xhost.
#
# Everything started is stopped when the script ends, however it ends: the program, then the
# picture, the buses with the services they activated, pipewire and sway (XWayland goes with
# it). The activated services are found by a variable only the desktop's processes carry. The
# document portal's FUSE mount is unmounted before the temporary folder is removed.
#
# Knobs: E2E_TIMEOUT (seconds for one wait, 20), WL_AREA_HEIGHT (height of the client area
# below the menu bar, AREA_HEIGHT at XWayland's 96 dpi), E2E_KEEP_TMP=1 keeps the temporary
# folder. The places of the window's controls are those of controls.sh, sourced here.

# shellcheck source=tests/e2e/controls.sh
source "$(dirname "${BASH_SOURCE[0]}")/controls.sh"

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
WL_AREA_HEIGHT=${WL_AREA_HEIGHT:-$AREA_HEIGHT}
WL_OUTPUT_SIZE=1920x1080
# Around the picture, should it not cover the output: a colour none of its corners has.
WL_BG_COLOUR='#3a6ea5'
WL_PORTAL_EXEC=/usr/libexec/xdg-desktop-portal
WL_PORTAL_FILES=/usr/share/xdg-desktop-portal/portals

WL_LIBDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAME=$(basename "${0%.sh}")
WL_TMP=
WL_EXE=
WL_PIXEL=
WL_PROBE=
WL_SHIM=
WL_SWAY_PID=
WL_SWAYBG_PID=
WL_PIPEWIRE_PID=
WL_BUS_PID=
WL_PID=
WL_WID=
WL_APPDIR=
WL_APPLOG=
WL_APP_RUNS=0
WL_EXIT_STATUS=
WL_ROOT_W=
WL_ROOT_H=
WL_STARTED_AT=

# shellcheck source=tests/e2e/checks.sh
source "$WL_LIBDIR/checks.sh"

e2e_dump_app_log()
{
    if [[ -n $WL_APPLOG && -s $WL_APPLOG ]]; then
        e2e_log "program output:"
        sed 's/^/  | /' "$WL_APPLOG" >&2
    fi
    local log
    for log in sway bus; do
        [[ -n $WL_TMP && -s $WL_TMP/$log.log ]] || continue
        e2e_log "last lines of the $log log:"
        # (sway's window manager notes every request on a window already gone: noise here.)
        grep -v 'xwm.c.*xcb error' "$WL_TMP/$log.log" | tail -n 15 | sed 's/^/  | /' >&2
    done
}

# --- starting and stopping ------------------------------------------------------------------

# wl__stop_marked VALUE: ends every process whose environment has DAPPLEWICK_E2E_DESKTOP=VALUE.
# Only what this desktop started carries it: VALUE is our temporary folder for the compositor,
# its picture and pipewire, and that folder's "bus" for a bus and the services it activated
# (the portal and its backends, the document portal, the permission store), which are no
# children of ours and so cannot be stopped by a PID of our own.
wl__stop_marked()
{
    local dir pids=() pid
    for dir in /proc/[0-9]*; do
        grep -qzxF "DAPPLEWICK_E2E_DESKTOP=$1" "$dir/environ" 2>/dev/null && pids+=("${dir#/proc/}")
    done
    ((${#pids[@]})) || return 0
    kill -TERM "${pids[@]}" 2>/dev/null
    for pid in "${pids[@]}"; do
        e2e__wait_exit "$pid" 3 || kill -KILL "$pid" 2>/dev/null
    done
    return 0
}

# wl__unmount_documents: the document portal's FUSE folder, which would stop the removal of
# the runtime folder (and which rm must never walk into while it is served).
wl__unmount_documents()
{
    local doc=$XDG_RUNTIME_DIR/doc
    [[ -n $XDG_RUNTIME_DIR ]] && grep -qF " $doc " /proc/self/mounts || return 0
    fusermount3 -u -z "$doc" 2>/dev/null || fusermount -u -z "$doc" 2>/dev/null || umount -l "$doc" 2>/dev/null
}

wl_stop_app_hard()
{
    [[ -n $WL_PID ]] || return 0
    e2e_stop_pid "$WL_PID"
    WL_PID='' WL_WID=''
}

# wl_stop_bus: the bus and everything it activated.
wl_stop_bus()
{
    wl__unmount_documents
    wl__stop_marked "$WL_TMP/bus"
    e2e_stop_pid "$WL_BUS_PID"
    WL_BUS_PID=''
    unset DBUS_SESSION_BUS_ADDRESS
}

wl_cleanup()
{
    local status=$?
    trap - EXIT INT TERM
    wl_stop_app_hard
    e2e_stop_pid "$WL_SWAYBG_PID"
    WL_SWAYBG_PID=''
    [[ -z $WL_BUS_PID ]] || wl_stop_bus
    e2e_stop_pid "$WL_PIPEWIRE_PID"
    e2e_stop_pid "$WL_SWAY_PID"
    WL_PIPEWIRE_PID='' WL_SWAY_PID=''
    # Whatever is left of the desktop: a stray XWayland, services that outlived their bus.
    if [[ -n $WL_TMP ]]; then
        wl__stop_marked "$WL_TMP"
        wl__stop_marked "$WL_TMP/bus"
    fi
    wl__unmount_documents
    # The wlr backend writes every screenshot to this one file, whatever TMPDIR says; ours go.
    [[ -n $WL_STARTED_AT && /tmp/out.png -nt $WL_STARTED_AT ]] && rm -f /tmp/out.png
    e2e_remove_tmp "$WL_TMP"
    exit "$status"
}

# wl_init PROGRAM PIXEL_HELPER PROBE ROOT_SHIM: checks the tools, makes the temporary folder,
# sets the traps and an environment of our own.
wl_init()
{
    WL_EXE=${1:-} WL_PIXEL=${2:-} WL_PROBE=${3:-} WL_SHIM=${4:-}
    [[ -n $WL_EXE && -x $WL_EXE ]] || e2e_fatal "program not given or not executable: '$WL_EXE'"
    [[ -n $WL_PIXEL && -x $WL_PIXEL ]] || e2e_fatal "pixel helper not given or not executable: '$WL_PIXEL'"
    [[ -n $WL_PROBE && -x $WL_PROBE ]] || e2e_fatal "probe not given or not executable: '$WL_PROBE'"
    [[ -n $WL_SHIM && -f $WL_SHIM ]] || e2e_fatal "root shim not given: '$WL_SHIM'"
    command -v sway >/dev/null || e2e_skip "sway is not installed"
    local tool
    for tool in swaybg swaymsg Xwayland grim pipewire dbus-daemon xdotool xwininfo xprop xclip \
        timeout od "$WL_PORTAL_EXEC" /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk; do
        command -v "$tool" >/dev/null || e2e_fatal "$tool is not installed"
    done
    [[ -f $WL_PORTAL_FILES/wlr.portal && -f $WL_PORTAL_FILES/gtk.portal ]] \
        || e2e_fatal "the portal backends' files are not in $WL_PORTAL_FILES"
    WL_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-wl.XXXXXX") || e2e_fatal "no temporary folder"
    trap wl_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    WL_STARTED_AT=$WL_TMP/started
    : >"$WL_STARTED_AT"

    # Nothing of the user's desktop may leak in: own home, config, runtime folder, locale.
    export HOME=$WL_TMP/home XDG_CONFIG_HOME=$WL_TMP/home/.config
    export XDG_CACHE_HOME=$WL_TMP/home/.cache XDG_DATA_HOME=$WL_TMP/home/.local/share
    export XDG_RUNTIME_DIR=$WL_TMP/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP XDG_DESKTOP_PORTAL_DIR QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR \
        QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI \
        QT_SCALE_FACTOR_ROUNDING_POLICY QT_USE_PHYSICAL_DPI GDK_BACKEND
    # Sanitizer builds: leaks of system libraries are not ours; ours still fail the exit status.
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$WL_LIBDIR/../lsan.supp:print_suppressions=0}
}

wl__x_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# wl_start_desktop [SCALE]: sway on one headless output with XWayland, the coordinate picture
# as its background, and pipewire. Exports WAYLAND_DISPLAY, DISPLAY and SWAYSOCK as sway hands
# them to the programs it starts.
wl_start_desktop()
{
    local scale=${1:-1} ready=$WL_TMP/sway-ready
    # sway's own programs get the sockets it made; the first one writes them down for us.
    cat >"$WL_TMP/sway-ready.sh" <<EOF
printf '%s\n%s\n%s\n' "\$WAYLAND_DISPLAY" "\$DISPLAY" "\$SWAYSOCK" >"$ready.new" && mv "$ready.new" "$ready"
EOF
    cat >"$WL_TMP/sway.conf" <<EOF
output HEADLESS-1 mode $WL_OUTPUT_SIZE position 0 0 scale $scale
xwayland force
default_border none
default_floating_border none
focus_follows_mouse no
exec sh $WL_TMP/sway-ready.sh
EOF
    # XWayland has been seen to die while it starts (a keymap it could not compile): a second
    # start of the whole desktop is given before the test fails.
    local attempt lines
    for attempt in 1 2; do
        rm -f "$ready"
        env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" LD_PRELOAD="$WL_SHIM" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 \
            WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway --config "$WL_TMP/sway.conf" >"$WL_TMP/sway.log" 2>&1 &
        WL_SWAY_PID=$!
        local deadline=$((SECONDS + 10))
        until [[ -s $ready ]]; do
            if ! kill -0 "$WL_SWAY_PID" 2>/dev/null || ((SECONDS >= deadline)); then
                tail -n 10 "$WL_TMP/sway.log" | sed 's/^/  sway: /' >&2
                e2e_skip "sway could not start a headless desktop here"
            fi
            sleep 0.05
        done
        mapfile -t lines <"$ready"
        export WAYLAND_DISPLAY=${lines[0]} DISPLAY=${lines[1]} SWAYSOCK=${lines[2]}
        [[ -n $WAYLAND_DISPLAY && -n $DISPLAY && -n $SWAYSOCK ]] || e2e_fatal "sway did not name its displays: ${lines[*]}"
        e2e_wait_for "$E2E_TIMEOUT" wl__x_ready && break
        ((attempt == 1)) || e2e_fatal "XWayland on $DISPLAY did not come up"
        e2e_log "XWayland on $DISPLAY did not come up; starting the desktop again"
        tail -n 5 "$WL_TMP/sway.log" | sed 's/^/  sway: /' >&2
        e2e_stop_pid "$WL_SWAY_PID"
        WL_SWAY_PID=
    done
    wl__read_root || e2e_fatal "cannot read XWayland's root"
    e2e_log "sway on $WAYLAND_DISPLAY (scale $scale), XWayland on $DISPLAY (${WL_ROOT_W}x$WL_ROOT_H)"

    wl_show_picture coord
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" pipewire >"$WL_TMP/pipewire.log" 2>&1 &
    WL_PIPEWIRE_PID=$!
    e2e_wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || e2e_fatal "pipewire did not start"
}

wl__read_root()
{
    read -r WL_ROOT_W WL_ROOT_H < <(timeout 10 xwininfo -root | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w, h }')
    [[ -n $WL_ROOT_W && -n $WL_ROOT_H ]]
}

# wl_set_scale SCALE: the output's scale, changed while sway runs; waits for XWayland's root to
# take the new logical size.
wl_set_scale()
{
    local w=${WL_OUTPUT_SIZE%x*} h=${WL_OUTPUT_SIZE#*x}
    timeout 10 swaymsg output HEADLESS-1 scale "$1" >/dev/null || e2e_fatal "sway did not take scale $1"
    e2e_wait_for 10 wl__root_is $((w / $1)) $((h / $1)) || e2e_fatal "XWayland's root did not follow scale $1"
    wl__read_root
    e2e_log "scale $1: XWayland's root ${WL_ROOT_W}x$WL_ROOT_H"
}

wl__root_is() { wl__read_root && [[ $WL_ROOT_W == "$1" && $WL_ROOT_H == "$2" ]]; }

# wl_set_background coord | COLOUR: the background becomes the coordinate picture (pixel (x, y)
# of the output as e2e_coord_hex tells) or one solid colour (#RRGGBB); returns once the old
# one has gone, without waiting to see the new one.
wl_set_background()
{
    local old=$WL_SWAYBG_PID args
    if [[ $1 == coord ]]; then
        local picture=$WL_TMP/coord.png
        [[ -s $picture ]] || timeout 20 "$WL_PIXEL" coord-png "${WL_OUTPUT_SIZE%x*}" "${WL_OUTPUT_SIZE#*x}" "$picture" \
            || e2e_fatal "cannot make the coordinate picture"
        args=(-c "$WL_BG_COLOUR" -i "$picture" -m center)
    else
        args=(-c "$1")
    fi
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" swaybg -o '*' "${args[@]}" >>"$WL_TMP/swaybg.log" 2>&1 &
    WL_SWAYBG_PID=$!
    # Two backgrounds would stack in no promised order: the old one goes as the new one starts.
    [[ -z $old ]] || e2e_stop_pid "$old"
}

# wl_show_picture coord | COLOUR: the same, and returns once the output shows it.
wl_show_picture()
{
    wl_set_background "$1"
    # The picture's first and last pixels at the output's corners: all of it is there, unmoved.
    # (grim reads the last device pixel of a logical one.)
    local scale=$((${WL_OUTPUT_SIZE%x*} / WL_ROOT_W)) first last
    if [[ $1 == coord ]]; then
        first=$(e2e_coord_hex $((scale - 1)) $((scale - 1)))
        last=$(e2e_coord_hex $((${WL_OUTPUT_SIZE%x*} - 1)) $((${WL_OUTPUT_SIZE#*x} - 1)))
    else
        first=${1^^} last=${1^^}
    fi
    e2e_wait_for 10 wl__screen_is $((WL_ROOT_W - 1)) $((WL_ROOT_H - 1)) "$last" \
        || e2e_fatal "the background did not show $1: the far corner is $(wl_screen_hex $((WL_ROOT_W - 1)) $((WL_ROOT_H - 1))), not $last"
    wl__screen_is 0 0 "$first" || e2e_fatal "the background $1 is not in place: (0,0) shows $(wl_screen_hex 0 0), not $first"
}

wl__screen_is() { [[ $(wl_screen_hex "$1" "$2") == "$3" ]]; }

# wl_screen_hex X Y: "#RRGGBB" that the output shows at a point (logical pixels, the X root's
# coordinates), read by grim through the compositor as a user would see it. At a scale above 1
# it is the last device pixel of the point's block.
wl_screen_hex()
{
    local rgb
    rgb=$(timeout 10 grim -g "$1,$2 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tu1) || return 1
    # shellcheck disable=SC2086  # three numbers
    set -- $rgb
    (($# == 3)) || return 1
    printf '#%02X%02X%02X\n' "$1" "$2" "$3"
}

# wl_start_bus portal | no-screenshot | empty: a private session bus, exported as
# DBUS_SESSION_BUS_ADDRESS. On "portal" D-Bus activates xdg-desktop-portal with the wlr and
# gtk backends; on "no-screenshot" the portal finds only the gtk backend, so it has no
# Screenshot; "empty" can activate nothing at all. Activated services get the bus's
# environment, which is the desktop's.
wl_start_bus()
{
    [[ -z $WL_BUS_PID ]] || wl_stop_bus
    local kind=$1 conf=$WL_TMP/bus-$1.conf portals=$WL_TMP/portals-$1 services=/usr/share/dbus-1/services
    rm -rf -- "$portals"
    mkdir -p "$portals"
    case $kind in
    portal) cp -- "$WL_PORTAL_FILES/wlr.portal" "$WL_PORTAL_FILES/gtk.portal" "$portals/" ;;
    no-screenshot) cp -- "$WL_PORTAL_FILES/gtk.portal" "$portals/" ;;
    empty) services=$WL_TMP/no-services && mkdir -p "$services" ;;
    *) e2e_fatal "wl_start_bus: unknown kind '$kind'" ;;
    esac
    cat >"$conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus-$kind</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    local addr=$WL_TMP/bus-$kind.address
    : >"$addr"
    # NO_AT_BRIDGE: the gtk backend would start an accessibility bus of its own otherwise.
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP/bus" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland \
        XDG_DESKTOP_PORTAL_DIR="$portals" NO_AT_BRIDGE=1 \
        dbus-daemon --nofork --config-file="$conf" --print-address=3 3>"$addr" >>"$WL_TMP/bus.log" 2>&1 &
    WL_BUS_PID=$!
    e2e_wait_for 10 grep -q '^unix:' "$addr" || e2e_fatal "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$addr")
    export DBUS_SESSION_BUS_ADDRESS
    e2e_log "session bus ($kind) at $DBUS_SESSION_BUS_ADDRESS"
}

# wl_probe ARG...: the probe on this desktop (see e2e_wayland_probe's usage).
wl_probe() { timeout 30 "$WL_PROBE" "$@"; }

# --- the program ----------------------------------------------------------------------------

# wl_launch_app: a copy of the program in a fresh folder (so each start is a first start),
# started there as a user would from this desktop: a Wayland session with XWayland, this bus,
# no platform chosen for Qt. Waits for its window on XWayland; sets WL_PID and WL_WID.
wl_launch_app()
{
    WL_APP_RUNS=$((WL_APP_RUNS + 1))
    WL_APPDIR=$WL_TMP/app-$WL_APP_RUNS
    mkdir -p "$WL_APPDIR"
    cp -- "$WL_EXE" "$WL_APPDIR/" || e2e_fatal "cannot copy $WL_EXE"
    WL_APPLOG=$WL_TMP/app-$WL_APP_RUNS.log
    (cd "$WL_APPDIR" && exec env XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway "./$(basename "$WL_EXE")") \
        >"$WL_APPLOG" 2>&1 &
    WL_PID=$!
    WL_WID=
    local deadline=$((SECONDS + E2E_TIMEOUT)) wid
    while :; do
        kill -0 "$WL_PID" 2>/dev/null || e2e_fatal "the program exited before its window showed"
        wid=$(timeout 10 xdotool search --onlyvisible --pid "$WL_PID" 2>/dev/null | head -n1)
        [[ -n $wid ]] && break
        if wl__native_wayland; then
            e2e_fatal "the program's window is a native Wayland one (Qt's wayland platform), not on XWayland"
        fi
        ((SECONDS < deadline)) || e2e_fatal "no window on XWayland within ${E2E_TIMEOUT}s"
        sleep 0.05
    done
    WL_WID=$wid
    # Managed: sway's window manager has taken it (WM_STATE) and placed it.
    e2e_wait_for "$E2E_TIMEOUT" wl__managed || e2e_fatal "sway did not take the window"
    e2e_log "window $WL_WID of pid $WL_PID: '$(wl_window_name "$WL_WID")' at $(wl_geometry)"
}

wl__managed() { timeout 10 xprop -id "$WL_WID" WM_STATE 2>/dev/null | grep -q 'Normal'; }

# wl__native_wayland: true when sway holds a window of the program that is no XWayland one.
wl__native_wayland()
{
    timeout 10 swaymsg -t get_tree 2>/dev/null \
        | awk -v pid="\"pid\": $WL_PID," 'index($0, pid) { mine = 1 } mine && /"shell":/ { print; exit }' \
        | grep -q xdg_shell
}

# wl_place_app X Y: moves the floating window as a user would drag it (sway centres it and
# ignores what the program asks for), then waits until XWayland has it there.
wl_place_app()
{
    timeout 10 swaymsg "[pid=$WL_PID] move absolute position $1 $2" >/dev/null || e2e_fatal "sway did not move the window"
    e2e_wait_for 5 wl__at "$1" "$2" || e2e_fatal "the window is at $(wl_geometry), not at $1,$2"
}

wl__at() { [[ $(wl_geometry) == "$1 $2 "* ]]; }

# wl_close_app [SECONDS]: asks the window to close as sway's close would and waits for the
# program to end; its exit status is left in WL_EXIT_STATUS. False if it did not end in time
# (it is killed then). Call it directly, not in $(...), or the status is lost.
wl_close_app()
{
    [[ -n $WL_PID ]] || return 1
    [[ -n $WL_WID ]] && timeout 10 "$WL_PIXEL" close "$WL_WID" >/dev/null
    WL_EXIT_STATUS=
    if ! e2e__wait_exit "$WL_PID" "${1:-$E2E_TIMEOUT}"; then
        e2e_log "the program did not end within ${1:-$E2E_TIMEOUT}s after close"
        wl_stop_app_hard
        return 1
    fi
    WL_EXIT_STATUS=0
    wait "$WL_PID" 2>/dev/null || WL_EXIT_STATUS=$?
    WL_PID='' WL_WID=''
    return 0
}

# --- reading and driving the program's windows on XWayland ----------------------------------

wl_window_name() { timeout 10 xdotool getwindowname "${1:-$WL_WID}" 2>/dev/null; }

# wl_geometry [WID]: "X Y W H" of the window, X and Y on the root.
wl_geometry()
{
    timeout 10 xwininfo -id "${1:-$WL_WID}" 2>/dev/null \
        | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
               /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { if (w) print x, y, w, h }'
}

# wl_app_windows: the program's viewable windows, one id a line.
wl_app_windows() { timeout 10 xdotool search --onlyvisible --pid "$WL_PID" 2>/dev/null; }

# wl_area_point X Y: root position of a point of the client area below the menu bar, which is
# the bottom WL_AREA_HEIGHT pixels of the window.
wl_area_point()
{
    local x y w h
    read -r x y w h < <(wl_geometry) || return 1
    echo "$((x + $1)) $((y + h - WL_AREA_HEIGHT + $2))"
}

# wl_area_hex X Y: what the screen shows at a point of the client area.
wl_area_hex()
{
    local px py
    read -r px py < <(wl_area_point "$1" "$2") || return 1
    wl_screen_hex "$px" "$py"
}

# wl_move X Y: puts the pointer on a root point and waits until the server has it there.
wl_move()
{
    timeout 10 xdotool mousemove "$1" "$2" >/dev/null || return 1
    e2e_wait_for 5 wl__pointer_at "$1" "$2"
}

wl__pointer_at() { [[ $(timeout 10 xdotool getmouselocation 2>/dev/null) == "x:$1 y:$2 "* ]]; }

# wl_click X Y [BUTTON]: a click at a root point.
wl_click()
{
    wl_move "$1" "$2" || return 1
    timeout 10 xdotool click "${3:-1}" >/dev/null
}

wl_click_area()
{
    local px py
    read -r px py < <(wl_area_point "$1" "$2") || return 1
    wl_click "$px" "$py" "${3:-1}"
}

# wl_key KEY...: xdotool key names to whatever has the keyboard focus (or the grab).
wl_key() { timeout 20 xdotool key --clearmodifiers --delay 50 "$@" >/dev/null; }

# wl_activate [WID]: keyboard focus to a window of the program, through sway.
wl_activate()
{
    local wid=${1:-$WL_WID}
    timeout 10 xdotool windowactivate "$wid" >/dev/null 2>&1
    e2e_wait_for 5 wl__active "$wid"
}

wl__active() { [[ $(timeout 10 xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

# wl_clipboard: the clipboard's text on XWayland, empty when nobody owns it.
wl_clipboard() { timeout 10 xclip -o -selection clipboard 2>/dev/null; }

# wl_wait_clipboard TEXT [SECONDS]: waits for the clipboard to hold TEXT; prints the last text.
wl_wait_clipboard() { e2e_wait_output "$1" "${2:-5}" wl_clipboard; }

# wl_wait_area_hex X Y HEX [SECONDS]: waits for the client area to show HEX at a point; prints
# the last value seen.
wl_wait_area_hex() { e2e_wait_output "$3" "${4:-5}" wl_area_hex "$1" "$2"; }

# --- the capture command and what it shows --------------------------------------------------

# wl_capture_command button | menu: the capture command as a user gives it, through the
# toolbar's pipette (its first button, after an 8-pixel gap) or the menu: 編集(&E), which
# opens with its first item, 画面上の色を取得, highlighted, then Return. (Its access key C is
# ｺﾋﾟｰ's too, and Qt only moves the highlight between items that share one.) Returns once the
# command is given, not once it has done anything.
wl_capture_command()
{
    case $1 in
    button) wl_click_area "${PIPETTE[@]}" ;;
    menu)
        local before
        wl_activate || e2e_log "the main window did not get the keyboard focus"
        before=$(wl_app_windows | wc -l)
        wl_key alt+e
        e2e_wait_for 5 wl__more_windows "$before" || e2e_log "no menu popup after alt+e"
        wl_key Return
        ;;
    *) e2e_fatal "wl_capture_command: unknown way '$1'" ;;
    esac
}

wl__more_windows() { (($(wl_app_windows | wc -l) > $1)); }

# wl_find_overlay: the program's viewable window that covers the whole root, in WL_OVERLAY.
WL_OVERLAY=
wl_find_overlay()
{
    local wid
    WL_OVERLAY=
    for wid in $(wl_app_windows); do
        [[ $wid == "$WL_WID" ]] && continue
        if [[ $(wl_geometry "$wid") == "0 0 $WL_ROOT_W $WL_ROOT_H" ]]; then
            WL_OVERLAY=$wid
            return 0
        fi
    done
    return 1
}

wl_overlay_gone() { ! timeout 10 xwininfo -id "$WL_OVERLAY" 2>/dev/null | grep -q 'IsViewable'; }
