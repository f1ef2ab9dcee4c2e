# shellcheck shell=bash disable=SC2034,SC2119,SC2120  # variables read by the scripts; optional arguments
# Real headless Wayland desktops for the end-to-end tests, started and stopped by the test,
# each with XWayland, a coordinate picture shown as native Wayland content, and a private
# session bus on which D-Bus activates xdg-desktop-portal with that desktop's own backends:
#   sway   wlroots' headless backend, software rendering, one output; the picture is the
#          background (swaybg); the wlr backend (Screenshot, through grim and pipewire) and the
#          gtk one (Access, without which the portal offers no Screenshot).
#   kwin   KWin 5.27's virtual backend, OpenGL on llvmpipe, one or two outputs; the picture is
#          the background (swaybg through layer-shell); the KDE backend, which asks KWin.
#   gnome  GNOME Shell 43 headless with virtual monitors; the picture is a full-screen native
#          window on each output (GNOME has no layer-shell); the GNOME backend, which asks the
#          shell, and the gtk one.
# The program is started as on such a desktop and driven through XWayland with the X-client
# layer every harness shares (xclient.sh); what its windows hold is read back from XWayland
# (e2e_wayland_probe window-hex), the clipboard with xclip.
#
#   source "$(dirname "$0")/lib/wayland_lib.sh"
#   wl_init "$@"              # program, e2e_pixel, e2e_wayland_probe, e2e_wayland_rootshim
#   wl_start_desktop kwin 2   # sway [SCALE [SCALE2]] | kwin [OUTPUTS] | gnome [OUTPUTS]; the bus too
#   wl_launch_app             # a fresh copy started there; E2E_PID, E2E_WID
#   wl_expect_pick button 5 5 # the capture command, a click at (5,5), its colour checked
#   e2e_done
#
# On sway the bus comes after the desktop and may be started again as another kind
# (wl_start_bus); KWin and GNOME Shell live on their session bus, so theirs is started first
# and stays.
#
# sway refuses to run as root, which CI is: it checks that root cannot be regained after
# dropping it. e2e_wayland_rootshim, preloaded into sway alone, makes that check pass; sway
# then runs as the same user as everything else, so XWayland takes every client without xhost.
# /usr/bin/kwin_wayland carries a file capability that containers may not grant; a copy of
# it, which has none, runs.
#
# Everything started is stopped when the script ends, however it ends: the program, the
# picture, the buses with the services they activated, pipewire and the compositor (XWayland
# goes with it). The activated services are found by a variable only the desktop's processes
# carry. The document portal's FUSE mount is unmounted before the temporary folder is removed.
#
# Knobs: E2E_TIMEOUT (seconds for one wait, 20), E2E_AREA_HEIGHT (height of the client area
# below the menu bar, AREA_HEIGHT at XWayland's 96 dpi), E2E_KEEP_TMP=1 keeps the temporary
# folder. The places of the window's controls are those of controls.sh, sourced here.

# shellcheck source=tests/e2e/lib/controls.sh
source "$(dirname "${BASH_SOURCE[0]}")/controls.sh"

WL_OUTPUT_W=1920
WL_OUTPUT_H=1080
# Around the picture, should it not cover the output: a colour none of its corners has.
WL_BG_COLOUR='#3a6ea5'
WL_PORTAL_EXEC=/usr/libexec/xdg-desktop-portal
WL_PORTAL_FILES=/usr/share/xdg-desktop-portal/portals

WL_LIBDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WL_TMP=
WL_EXE=
WL_PROBE=
WL_SHIM=
# The desktop: sway, kwin or gnome; its name for XDG_CURRENT_DESKTOP; its portal backends.
WL_DESKTOP=
WL_CURRENT_DESKTOP=
WL_BACKENDS=()
WL_OUTPUTS=1
# sway: each output's scale; the outputs stand side by side from the left in this order.
WL_SWAY_SCALES=(1)
WL_COMPOSITOR_PID=
WL_PICTURE_PID=
WL_PIPEWIRE_PID=
WL_BUS_PID=
WL_SYSTEM_BUS_PID=
WL_APP_RUNS=0
WL_ROOT_W=
WL_ROOT_H=
WL_STARTED_AT=
WL_PICTURES=
WL_PICTURES_KEPT=
# What a launch that shows no X window may mean here.
E2E_NO_WINDOW_HINT=' (a native Wayland one?)'

# shellcheck source=tests/e2e/lib/checks.sh
source "$WL_LIBDIR/checks.sh"
# shellcheck source=tests/e2e/lib/xclient.sh
source "$WL_LIBDIR/xclient.sh"
# shellcheck source=tests/e2e/lib/bus.sh
source "$WL_LIBDIR/bus.sh"

e2e_dump_app_log()
{
    local log
    [[ -n $WL_TMP ]] || return 0
    for log in "$WL_TMP"/app-*.log; do
        e2e_show_log "output of the program's $(basename "$log" .log)" "$log"
    done
    for log in compositor bus; do
        e2e_show_log "last lines of the $log log" "$WL_TMP/$log.log" 15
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
    e2e_stop_app_hard
    e2e_stop_pid "$WL_PICTURE_PID"
    WL_PICTURE_PID=''
    # The compositor before its bus: KWin and GNOME Shell end badly when the bus goes first.
    [[ $WL_DESKTOP == sway ]] || { e2e_stop_pid "$WL_COMPOSITOR_PID" && WL_COMPOSITOR_PID=''; }
    [[ -z $WL_BUS_PID ]] || wl_stop_bus
    e2e_stop_pid "$WL_SYSTEM_BUS_PID"
    e2e_stop_pid "$WL_PIPEWIRE_PID"
    e2e_stop_pid "$WL_COMPOSITOR_PID"
    WL_PIPEWIRE_PID='' WL_COMPOSITOR_PID='' WL_SYSTEM_BUS_PID=''
    # Whatever is left of the desktop: a stray XWayland, services that outlived their bus.
    if [[ -n $WL_TMP ]]; then
        wl__stop_marked "$WL_TMP"
        wl__stop_marked "$WL_TMP/bus"
    fi
    wl__unmount_documents
    # The wlr backend writes every screenshot to this one file, whatever TMPDIR says; ours go.
    [[ $WL_DESKTOP == sway && -n $WL_STARTED_AT && /tmp/out.png -nt $WL_STARTED_AT ]] && rm -f /tmp/out.png
    e2e_remove_tmp "$WL_TMP"
    exit "$status"
}

# wl_init PROGRAM PIXEL_HELPER PROBE ROOT_SHIM: checks the helpers, makes the temporary folder,
# sets the traps and an environment of our own.
wl_init()
{
    WL_EXE=${1:-} E2E_PIXEL=${2:-} WL_PROBE=${3:-} WL_SHIM=${4:-}
    e2e_need_executable program "$WL_EXE"
    e2e_need_executable "pixel helper" "$E2E_PIXEL"
    e2e_need_executable probe "$WL_PROBE"
    [[ -n $WL_SHIM && -f $WL_SHIM ]] || e2e_fatal "root shim not given: '$WL_SHIM'"
    e2e_need_tools Xwayland dbus-daemon dbus-update-activation-environment xdotool xwininfo xprop xclip \
        timeout od "$WL_PORTAL_EXEC"
    WL_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-wl.XXXXXX") || e2e_fatal "no temporary folder"
    e2e_private_session "$WL_TMP" wl_cleanup
    WL_STARTED_AT=$WL_TMP/started
    : >"$WL_STARTED_AT"
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS \
        SESSION_MANAGER XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_DESKTOP_PORTAL_DIR KDE_FULL_SESSION \
        KDE_SESSION_VERSION QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
        QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_SCALE_FACTOR_ROUNDING_POLICY \
        QT_USE_PHYSICAL_DPI GDK_BACKEND
}

wl__read_root()
{
    read -r WL_ROOT_W WL_ROOT_H < <(e2e_root_size)
    e2e_forget_root_size
    [[ -n $WL_ROOT_W && -n $WL_ROOT_H ]]
}

# wl_start_desktop sway [SCALE [SCALE2]] | kwin [OUTPUTS [SCALE]] | gnome [OUTPUTS]: the compositor with
# XWayland, the coordinate picture on every output, and (KWin, GNOME) the session bus with the
# portal. sway with SCALE2 has a second output at that scale to the right of the first. Exports
# WAYLAND_DISPLAY and DISPLAY (and XAUTHORITY where the desktop has one) as the desktop hands
# them to its programs. Exits 77 (skip) only when the compositor cannot run here.
wl_start_desktop()
{
    WL_DESKTOP=$1
    case $1 in
    sway)
        WL_CURRENT_DESKTOP=sway WL_BACKENDS=(wlr gtk) WL_SWAY_SCALES=("${2:-1}")
        [[ -z ${3:-} ]] || WL_SWAY_SCALES+=("$3")
        WL_OUTPUTS=${#WL_SWAY_SCALES[@]}
        wl__start_sway
        ;;
    kwin)
        WL_CURRENT_DESKTOP=KDE WL_BACKENDS=(kde) WL_OUTPUTS=${2:-1} WL_SCALE=${3:-1}
        wl__start_kwin
        ;;
    gnome)
        WL_CURRENT_DESKTOP=GNOME WL_BACKENDS=(gnome gnome-shell gtk) WL_OUTPUTS=${2:-1}
        wl__start_gnome
        ;;
    *) e2e_fatal "wl_start_desktop: unknown desktop '$1'" ;;
    esac
}

# wl__wait_compositor_x PID: waits for the XWayland that PID started (a child of it) and for
# its window manager; exports DISPLAY, and XAUTHORITY when the server wants one. False if none
# came within the time.
wl__wait_compositor_x()
{
    local deadline=$((SECONDS + 20)) x args=()
    while ((SECONDS < deadline)); do
        kill -0 "$1" 2>/dev/null || return 1
        x=$(pgrep -P "$1" -x Xwayland | head -n1)
        [[ -n $x ]] && mapfile -d '' -t args <"/proc/$x/cmdline"
        ((${#args[@]} > 1)) && break
        sleep 0.05
    done
    ((${#args[@]} > 1)) || return 1
    local i
    for ((i = 1; i < ${#args[@]}; i++)); do
        [[ ${args[i]} == :[0-9]* ]] && export DISPLAY=${args[i]}
        [[ ${args[i]} == -auth ]] && export XAUTHORITY=${args[i + 1]}
    done
    [[ -n $DISPLAY ]] && e2e_wait_for "$E2E_TIMEOUT" e2e_wm_ready
}

# --- sway -----------------------------------------------------------------------------------

wl__start_sway()
{
    command -v sway >/dev/null || e2e_skip "sway is not installed"
    local tool
    for tool in swaybg swaymsg grim pipewire /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk; do
        command -v "$tool" >/dev/null || e2e_fatal "$tool is not installed"
    done
    local ready=$WL_TMP/sway-ready i x=0 outputs=''
    # sway's own programs get the sockets it made; the first one writes them down for us.
    cat >"$WL_TMP/sway-ready.sh" <<EOF
printf '%s\n%s\n%s\n' "\$WAYLAND_DISPLAY" "\$DISPLAY" "\$SWAYSOCK" >"$ready.new" && mv "$ready.new" "$ready"
EOF
    for ((i = 0; i < WL_OUTPUTS; i++)); do
        outputs+="output HEADLESS-$((i + 1)) mode ${WL_OUTPUT_W}x$WL_OUTPUT_H position $x 0 scale ${WL_SWAY_SCALES[i]}"$'\n'
        x=$((x + WL_OUTPUT_W / WL_SWAY_SCALES[i]))
    done
    cat >"$WL_TMP/sway.conf" <<EOF
${outputs}xwayland force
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
        env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" LD_PRELOAD="$WL_SHIM" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$WL_OUTPUTS" \
            WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway --config "$WL_TMP/sway.conf" >"$WL_TMP/compositor.log" 2>&1 &
        WL_COMPOSITOR_PID=$!
        local deadline=$((SECONDS + 10))
        until [[ -s $ready ]]; do
            if ! kill -0 "$WL_COMPOSITOR_PID" 2>/dev/null || ((SECONDS >= deadline)); then
                tail -n 10 "$WL_TMP/compositor.log" | sed 's/^/  sway: /' >&2
                e2e_skip "sway could not start a headless desktop here"
            fi
            sleep 0.05
        done
        mapfile -t lines <"$ready"
        export WAYLAND_DISPLAY=${lines[0]} DISPLAY=${lines[1]} SWAYSOCK=${lines[2]}
        [[ -n $WAYLAND_DISPLAY && -n $DISPLAY && -n $SWAYSOCK ]] || e2e_fatal "sway did not name its displays: ${lines[*]}"
        e2e_wait_for "$E2E_TIMEOUT" e2e_wm_ready && break
        ((attempt == 1)) || e2e_fatal "XWayland on $DISPLAY did not come up"
        e2e_log "XWayland on $DISPLAY did not come up; starting the desktop again"
        tail -n 5 "$WL_TMP/compositor.log" | sed 's/^/  sway: /' >&2
        e2e_stop_pid "$WL_COMPOSITOR_PID"
        WL_COMPOSITOR_PID=
    done
    wl__read_root || e2e_fatal "cannot read XWayland's root"
    e2e_log "sway on $WAYLAND_DISPLAY (scale ${WL_SWAY_SCALES[*]}), XWayland on $DISPLAY (${WL_ROOT_W}x$WL_ROOT_H)"

    wl_show_picture coord
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" pipewire >"$WL_TMP/pipewire.log" 2>&1 &
    WL_PIPEWIRE_PID=$!
    e2e_wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || e2e_fatal "pipewire did not start"
}

# wl_set_scale SCALE: sway's output scale, changed while it runs; waits for XWayland's root to
# take the new logical size.
wl_set_scale()
{
    timeout 10 swaymsg output HEADLESS-1 scale "$1" >/dev/null || e2e_fatal "sway did not take scale $1"
    WL_SWAY_SCALES=("$1")
    e2e_wait_for 10 wl__root_is $((WL_OUTPUT_W / $1)) $((WL_OUTPUT_H / $1)) || e2e_fatal "XWayland's root did not follow scale $1"
    wl__read_root
    e2e_log "scale $1: XWayland's root ${WL_ROOT_W}x$WL_ROOT_H"
}

wl__root_is() { wl__read_root && [[ $WL_ROOT_W == "$1" && $WL_ROOT_H == "$2" ]]; }

# wl_sway_output X: the sway output under root column X (they stand side by side from the
# left): "INDEX SCALE LEFT", LEFT its first root column. False right of the last one.
wl_sway_output()
{
    local i left=0
    for ((i = 0; i < WL_OUTPUTS; i++)); do
        if (($1 >= left && $1 < left + WL_OUTPUT_W / WL_SWAY_SCALES[i])); then
            echo "$i ${WL_SWAY_SCALES[i]} $left"
            return 0
        fi
        left=$((left + WL_OUTPUT_W / WL_SWAY_SCALES[i]))
    done
    return 1
}

# wl_device_hex X Y [DX DY]: "#RRGGBB" of the coordinate picture at a device pixel of sway's
# outputs: the top-left one of root point (X,Y)'s block on the output there, DX and DY device
# pixels on from it. Each output shows its own part of the picture, the INDEXth from
# INDEX * WL_OUTPUT_W, at its device resolution.
wl_device_hex()
{
    local index scale left
    read -r index scale left < <(wl_sway_output "$1") || return 1
    e2e_coord_hex $((index * WL_OUTPUT_W + scale * ($1 - left) + ${3:-0})) $((scale * $2 + ${4:-0}))
}

# wl_screen_hex X Y: "#RRGGBB" that sway's output shows at a point (logical pixels, the X
# root's coordinates), read by grim through the compositor as a user would see it. At a scale
# above 1 it is the last device pixel of the point's block.
wl_screen_hex()
{
    local rgb
    rgb=$(timeout 10 grim -g "$1,$2 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tu1) || return 1
    # shellcheck disable=SC2086  # three numbers
    set -- $rgb
    (($# == 3)) || return 1
    printf '#%02X%02X%02X\n' "$1" "$2" "$3"
}

wl__screen_is() { [[ $(wl_screen_hex "$1" "$2") == "$3" ]]; }

# --- KWin -----------------------------------------------------------------------------------

wl__start_kwin()
{
    command -v kwin_wayland >/dev/null || e2e_skip "kwin_wayland is not installed"
    command -v swaybg >/dev/null || e2e_fatal "swaybg is not installed"
    [[ -f $WL_PORTAL_FILES/kde.portal ]] || e2e_fatal "the KDE portal backend is not installed"
    export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    wl_start_bus portal
    # The copy carries no file capability (see above).
    mkdir -p "$WL_TMP/bin"
    cp -- "$(command -v kwin_wayland)" "$WL_TMP/bin/" || e2e_fatal "cannot copy kwin_wayland"
    export WAYLAND_DISPLAY=wayland-dapplewick-$$
    # OpenGL on llvmpipe: the QPainter compositor has no screenshot effect.
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" XDG_CURRENT_DESKTOP=KDE KWIN_COMPOSE=O2 \
        "$WL_TMP/bin/kwin_wayland" --virtual --width $((WL_OUTPUT_W / WL_SCALE)) \
        --height $((WL_OUTPUT_H / WL_SCALE)) --scale "$WL_SCALE" --output-count "$WL_OUTPUTS" --socket "$WAYLAND_DISPLAY" --xwayland --no-lockscreen \
        --no-global-shortcuts --no-kactivities >"$WL_TMP/compositor.log" 2>&1 &
    WL_COMPOSITOR_PID=$!
    if ! wl__wait_compositor_x "$WL_COMPOSITOR_PID"; then
        tail -n 10 "$WL_TMP/compositor.log" | sed 's/^/  kwin: /' >&2
        kill -0 "$WL_COMPOSITOR_PID" 2>/dev/null || e2e_skip "KWin could not start a virtual desktop here"
        e2e_fatal "KWin's XWayland did not come up"
    fi
    # The portal asks KWin's screenshot effect, which comes with the compositor.
    e2e_wait_for 10 wl__kwin_has_screenshots || e2e_fatal "KWin offers no screenshots (org.kde.KWin.ScreenShot2)"
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY || e2e_fatal "cannot hand the displays to the bus"
    wl__read_root || e2e_fatal "cannot read XWayland's root"
    e2e_log "KWin on $WAYLAND_DISPLAY ($WL_OUTPUTS outputs), XWayland on $DISPLAY (${WL_ROOT_W}x$WL_ROOT_H)"
    wl_show_picture coord
}

wl__kwin_has_screenshots()
{
    timeout 5 dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/ScreenShot2 \
        org.freedesktop.DBus.Properties.Get string:org.kde.KWin.ScreenShot2 string:Version >/dev/null 2>&1
}

# --- GNOME Shell ----------------------------------------------------------------------------

wl__start_gnome()
{
    command -v gnome-shell >/dev/null || e2e_skip "gnome-shell is not installed"
    command -v gdbus >/dev/null || e2e_fatal "gdbus is not installed"
    [[ -f $WL_PORTAL_FILES/gnome.portal ]] || e2e_fatal "the GNOME portal backend is not installed"
    # The shell needs a system bus; a private one of its own does.
    e2e_bus_config system "$XDG_RUNTIME_DIR/system-bus" /nonexistent >"$WL_TMP/system-bus.conf"
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" dbus-daemon --nofork --config-file="$WL_TMP/system-bus.conf" \
        >>"$WL_TMP/bus.log" 2>&1 &
    WL_SYSTEM_BUS_PID=$!
    e2e_wait_for 10 test -S "$XDG_RUNTIME_DIR/system-bus" || e2e_fatal "the system bus did not start"
    wl_start_bus portal
    export WAYLAND_DISPLAY=wayland-dapplewick-$$
    local monitors=() i
    for ((i = 0; i < WL_OUTPUTS; i++)); do
        monitors+=(--virtual-monitor "${WL_OUTPUT_W}x$WL_OUTPUT_H")
    done
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system-bus" \
        XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland \
        gnome-shell --headless "${monitors[@]}" --wayland --wayland-display "$WAYLAND_DISPLAY" \
        >"$WL_TMP/compositor.log" 2>&1 &
    WL_COMPOSITOR_PID=$!
    if ! wl__wait_compositor_x "$WL_COMPOSITOR_PID"; then
        tail -n 10 "$WL_TMP/compositor.log" | sed 's/^/  gnome-shell: /' >&2
        kill -0 "$WL_COMPOSITOR_PID" 2>/dev/null || e2e_skip "GNOME Shell could not start a headless desktop here"
        e2e_fatal "GNOME Shell's XWayland did not come up"
    fi
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY || e2e_fatal "cannot hand the displays to the bus"
    # The shell starts in its overview; the desktop is what the user works on.
    e2e_wait_for 10 wl__gnome_leave_overview || e2e_fatal "GNOME Shell did not leave its overview"
    wl__read_root || e2e_fatal "cannot read XWayland's root"
    e2e_log "GNOME Shell on $WAYLAND_DISPLAY ($WL_OUTPUTS outputs), XWayland on $DISPLAY (${WL_ROOT_W}x$WL_ROOT_H)"
    wl_show_picture coord
}

wl__gnome_leave_overview()
{
    timeout 5 gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Set \
        org.gnome.Shell OverviewActive '<false>' >/dev/null 2>&1 \
        && [[ $(timeout 5 gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
            -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null) == '(<false>,)' ]]
}

# wl_gnome_permission yes|no|forget: the answer to the shell's question "Allow Applications to
# Take Screenshots?" as the permission store keeps it for every unsandboxed program (app id
# ""), or no answer at all, so the question comes.
wl_gnome_permission()
{
    local store=(-d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore)
    if [[ $1 == forget ]]; then
        timeout 10 gdbus call --session "${store[@]}" -m org.freedesktop.impl.portal.PermissionStore.DeletePermission \
            screenshot screenshot '' >/dev/null 2>&1
        return 0
    fi
    timeout 10 gdbus call --session "${store[@]}" -m org.freedesktop.impl.portal.PermissionStore.SetPermission \
        screenshot true screenshot '' "['$1']" >/dev/null || e2e_fatal "cannot store the screenshot permission"
}

# wl_gnome_set_scale SCALE: the one output at that scale, in the shell's logical layout (with
# mutter's scale-monitor-framebuffer, as GNOME's settings turn it on for fractional scales), so
# that XWayland's root takes the output's logical size; the coordinate picture shown afresh.
wl_gnome_set_scale()
{
    local config=(--session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig)
    local state serial connector mode
    timeout 10 gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']" \
        || e2e_fatal "cannot turn on mutter's scale-monitor-framebuffer"
    e2e_wait_for 10 wl__gnome_logical_layout || e2e_fatal "the shell did not take a logical layout"
    state=$(timeout 10 gdbus call "${config[@]}" -m org.gnome.Mutter.DisplayConfig.GetCurrentState) \
        || e2e_fatal "cannot read the shell's monitors"
    serial=$(sed -nE 's/^\(uint32 ([0-9]+),.*/\1/p' <<<"$state")
    connector=$(grep -oE "^\(uint32 [0-9]+, \[\(\('[^']+'" <<<"$state" | sed -E "s/.*'([^']+)'$/\1/")
    mode=$(grep -oE "\), \[\('[^']+'" <<<"$state" | head -n 1 | sed -E "s/.*'([^']+)'$/\1/")
    [[ -n $serial && -n $connector && -n $mode ]] || e2e_fatal "cannot read the shell's monitors: $state"
    timeout 10 gdbus call "${config[@]}" -m org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
        "[(0, 0, $1.0, uint32 0, true, [('$connector', '$mode', @a{sv} {})])]" "@a{sv} {}" >/dev/null \
        || e2e_fatal "the shell did not take scale $1"
    e2e_wait_for 10 wl__root_is $((WL_OUTPUT_W / $1)) $((WL_OUTPUT_H / $1)) || e2e_fatal "XWayland's root did not follow scale $1"
    wl__read_root
    e2e_log "scale $1: XWayland's root ${WL_ROOT_W}x$WL_ROOT_H"
    wl_show_picture coord
}

wl__gnome_logical_layout()
{
    timeout 5 gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
        -m org.gnome.Mutter.DisplayConfig.GetCurrentState 2>/dev/null | grep -q "'layout-mode': <uint32 1>"
}

# --- the picture on the screen --------------------------------------------------------------

# wl_show_picture coord | COLOUR: every output shows the coordinate picture (pixel (x, y) of the
# virtual screen as e2e_coord_hex tells) or one solid colour (#RRGGBB); returns once the old one
# has gone and the new one is on the screen (sway: read back through grim; elsewhere the
# picture's client says so, and the tests check the portal's picture before they pick).
wl_show_picture()
{
    local old=$WL_PICTURE_PID
    if [[ $WL_DESKTOP == gnome ]]; then
        # A native full-screen window on each output, painted by Qt on its wayland platform.
        : >"$WL_TMP/picture.out"
        env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 \
            "$WL_PROBE" show "$1" >"$WL_TMP/picture.out" 2>>"$WL_TMP/picture.log" &
        WL_PICTURE_PID=$!
        e2e_wait_for 10 grep -qx shown "$WL_TMP/picture.out" || e2e_fatal "the picture $1 did not show"
    else
        local args=() i
        if [[ $1 == coord ]]; then
            for ((i = 0; i < WL_OUTPUTS; i++)); do
                local picture=$WL_TMP/coord-$i.png
                [[ -s $picture ]] || timeout 20 "$E2E_PIXEL" coord-png "$WL_OUTPUT_W" "$WL_OUTPUT_H" "$picture" \
                    $((i * WL_OUTPUT_W)) 0 || e2e_fatal "cannot make the coordinate picture"
                args+=(-o "$(wl__output_name "$i")" -c "$WL_BG_COLOUR" -i "$picture" -m center)
            done
        else
            args=(-o '*' -c "$1")
        fi
        env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" swaybg "${args[@]}" >>"$WL_TMP/picture.log" 2>&1 &
        WL_PICTURE_PID=$!
    fi
    # Two pictures would stack in no promised order: the old one goes as the new one is there.
    [[ -z $old ]] || e2e_stop_pid "$old"
    [[ $WL_DESKTOP == sway ]] || return 0
    # Each output's part of the picture, its first and last pixels at the output's corners: all
    # of it is there, unmoved. (grim reads the last device pixel of a logical one.)
    local scale left=0 right bottom first last
    for scale in "${WL_SWAY_SCALES[@]}"; do
        right=$((left + WL_OUTPUT_W / scale - 1)) bottom=$((WL_OUTPUT_H / scale - 1))
        if [[ $1 == coord ]]; then
            first=$(wl_device_hex "$left" 0 $((scale - 1)) $((scale - 1)))
            last=$(wl_device_hex "$right" "$bottom" $((scale - 1)) $((scale - 1)))
        else
            first=${1^^} last=${1^^}
        fi
        e2e_wait_for 10 wl__screen_is "$right" "$bottom" "$last" \
            || e2e_fatal "the background did not show $1: ($right,$bottom) is $(wl_screen_hex "$right" "$bottom"), not $last"
        wl__screen_is "$left" 0 "$first" || e2e_fatal "the background $1 is not in place: ($left,0) shows $(wl_screen_hex "$left" 0), not $first"
        left=$((right + 1))
    done
}

wl__output_name()
{
    case $WL_DESKTOP in
    sway) echo "HEADLESS-$(($1 + 1))" ;;
    kwin) echo "Virtual-$1" ;;
    esac
}

# wl_set_background COLOUR: the picture turns to one colour without waiting to see it (the
# overlay's test of a frozen picture watches what happens meanwhile).
wl_set_background()
{
    local old=$WL_PICTURE_PID
    env DAPPLEWICK_E2E_DESKTOP="$WL_TMP" swaybg -o '*' -c "$1" >>"$WL_TMP/picture.log" 2>&1 &
    WL_PICTURE_PID=$!
    [[ -z $old ]] || e2e_stop_pid "$old"
}

# --- the session bus ------------------------------------------------------------------------

# wl_start_bus portal | no-screenshot | empty: a private session bus, exported as
# DBUS_SESSION_BUS_ADDRESS. On "portal" D-Bus activates xdg-desktop-portal with this desktop's
# backends (and no other installed one); on "no-screenshot" the portal finds only the gtk
# backend, so it has no Screenshot; "empty" can activate nothing at all. Activated services
# get the bus's environment, which is the desktop's.
wl_start_bus()
{
    [[ -z $WL_BUS_PID ]] || wl_stop_bus
    local kind=$1 conf=$WL_TMP/bus-$1.conf portals=$WL_TMP/portals-$1 services=/usr/share/dbus-1/services backend
    rm -rf -- "$portals"
    mkdir -p "$portals"
    case $kind in
    portal)
        for backend in "${WL_BACKENDS[@]}"; do
            cp -- "$WL_PORTAL_FILES/$backend.portal" "$portals/" || e2e_fatal "no $backend portal backend"
        done
        ;;
    no-screenshot) cp -- "$WL_PORTAL_FILES/gtk.portal" "$portals/" ;;
    empty) services=$WL_TMP/no-services && mkdir -p "$services" ;;
    *) e2e_fatal "wl_start_bus: unknown kind '$kind'" ;;
    esac
    e2e_bus_config session "$XDG_RUNTIME_DIR/bus-$kind" "$services" >"$conf"
    # NO_AT_BRIDGE: the gtk backend would start an accessibility bus of its own otherwise.
    e2e_start_session_bus "$conf" "$WL_TMP/bus.log" DAPPLEWICK_E2E_DESKTOP="$WL_TMP/bus" \
        XDG_CURRENT_DESKTOP="$WL_CURRENT_DESKTOP" XDG_SESSION_TYPE=wayland XDG_DESKTOP_PORTAL_DIR="$portals" NO_AT_BRIDGE=1
    WL_BUS_PID=$E2E_BUS_DAEMON_PID
    e2e_log "session bus ($kind) at $DBUS_SESSION_BUS_ADDRESS"
}

# wl_probe ARG...: the probe on this desktop (see e2e_wayland_probe's usage).
wl_probe() { timeout 30 "$WL_PROBE" "$@"; }

# wl_check_portal_picture X,Y...: a bare portal call answers with the coordinate picture at
# those points (the desktop checked before the program is blamed); its file is removed.
wl_check_portal_picture()
{
    local shot want=() point uri
    for point in "$@"; do
        want+=("$(e2e_coord_hex "${point%,*}" "${point#*,}")")
    done
    shot=$(wl_probe screenshot "$@") || e2e_fatal "a bare portal Screenshot call failed: $shot"
    uri=$(awk '/^uri / { print $2 }' <<<"$shot")
    [[ $uri == file://* ]] && rm -f -- "${uri#file://}"
    e2e_log "bare portal call: $(grep answer_ms <<<"$shot")"
    [[ $(grep '^#' <<<"$shot" | tr '\n' ' ') == "${want[*]} " ]] \
        || e2e_fatal "the portal's picture is not the coordinate picture: $shot"
}

# wl_seed_pictures [NAME...]: the user's Pictures folder, WL_PICTURES, where the portal saves
# its pictures, holding files of the user's own by those names (which it must leave);
# WL_PICTURES_KEPT lists them as wl_pictures_left would.
wl_seed_pictures()
{
    WL_PICTURES=$HOME/Pictures
    mkdir -p "$WL_PICTURES"
    local name
    for name in "$@"; do
        printf 'not ours\n' >"$WL_PICTURES/$name"
    done
    WL_PICTURES_KEPT=$(wl_pictures_left)
}

# wl_pictures_left: what the Pictures folder holds, sorted, on one line.
wl_pictures_left() { find "$WL_PICTURES" -mindepth 1 | sort | tr '\n' ' '; }

# --- the program ----------------------------------------------------------------------------

# wl_launch_app [x-only]: a copy of the program in a fresh folder (so each start is a first
# start), started there as a user would from this desktop: a Wayland session with XWayland,
# this bus, no platform chosen for Qt. Waits for its window on XWayland; sets E2E_PID and
# E2E_WID. With x-only no Wayland display is named to it (as to a program started from an X
# client's terminal): the compositor's own screen copy is then out of its reach, and the
# picture has to come from the portal.
wl_launch_app()
{
    WL_APP_RUNS=$((WL_APP_RUNS + 1))
    e2e_copy_app "$WL_TMP/app-$WL_APP_RUNS" "$WL_EXE"
    E2E_APPLOG=$WL_TMP/app-$WL_APP_RUNS.log
    local wayland=()
    [[ ${1:-} != x-only ]] || wayland=(WAYLAND_DISPLAY=)
    e2e_run_app wl__managed XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP="$WL_CURRENT_DESKTOP" "${wayland[@]}"
}

# --- the installed package -------------------------------------------------------------------

# wl_own_mount_namespace SCRIPT ARG...: runs SCRIPT again with ARG... in a mount namespace of
# its own (once), so that wl_install_package changes /usr for it alone; exits 77 (skip) where
# there can be none (not root).
wl_own_mount_namespace()
{
    [[ -z ${DAPPLEWICK_E2E_NAMESPACE:-} ]] || return 0
    if [[ $(id -u) -ne 0 ]] || ! unshare --mount --propagation private true 2>/dev/null; then
        echo "[$(basename "$1" .sh)] SKIP: no mount namespace of our own here (needs root)" >&2
        exit 77
    fi
    exec unshare --mount --propagation private env DAPPLEWICK_E2E_NAMESPACE=1 bash "$@"
}

# wl_install_package SOURCE_FOLDER [RELEASE_BUILD]: the Debian package as built (packed from
# RELEASE_BUILD, a Release build, or from a Release build of SOURCE_FOLDER made here, which
# takes minutes) and installed as it comes: its executable and desktop entry laid over
# /usr/bin and /usr/share/applications (in wl_own_mount_namespace's namespace), the desktop's
# database of entries rebuilt. WL_INSTALLED: the installed executable.
WL_INSTALLED=
wl_install_package()
{
    local source_dir=$1 release_build=${2:-} packing=("$WL_TMP/package") deb root=$WL_TMP/root dir
    [[ -n ${DAPPLEWICK_E2E_NAMESPACE:-} ]] || e2e_fatal "wl_install_package outside a namespace of our own"
    e2e_need_tools dpkg-deb kbuildsycoca5
    [[ -n $release_build ]] && packing=(--from "$release_build" "$WL_TMP/package")
    e2e_log "packing ${release_build:-a Release build of $source_dir} (log: $WL_TMP/package.log)"
    if ! bash "$source_dir/scripts/package.sh" "${packing[@]}" >"$WL_TMP/package.log" 2>&1; then
        tail -n 30 "$WL_TMP/package.log" | sed 's/^/  | /' >&2
        e2e_fatal "scripts/package.sh failed"
    fi
    deb=$(tail -n1 "$WL_TMP/package.log")
    dpkg-deb -x "$deb" "$root" || e2e_fatal "dpkg-deb -x failed"
    for dir in bin share/applications; do
        mount -t overlay overlay -o "lowerdir=$root/usr/$dir:/usr/$dir" "/usr/$dir" \
            || e2e_fatal "cannot lay the package's $dir over /usr/$dir"
    done
    WL_INSTALLED=/usr/bin/dapplewick
    wl_rebuild_entries
}

# wl_rebuild_entries: KDE's database of desktop entries (KWin finds its grants there) rebuilt.
wl_rebuild_entries() { timeout 60 kbuildsycoca5 >>"$WL_TMP/sycoca.log" 2>&1 || e2e_fatal "kbuildsycoca5 failed"; }

# wl_launch_installed: the installed program started from its place as a desktop starts it, in
# a fresh working folder, its settings (in the user's configuration folder) gone.
WL_INSTALLED_RUNS=0
wl_launch_installed()
{
    WL_INSTALLED_RUNS=$((WL_INSTALLED_RUNS + 1))
    E2E_APPDIR=$WL_TMP/installed-$WL_INSTALLED_RUNS
    mkdir -p "$E2E_APPDIR"
    E2E_APP=$WL_INSTALLED
    E2E_APPLOG=$WL_TMP/app-installed-$WL_INSTALLED_RUNS.log
    rm -rf -- "$XDG_CONFIG_HOME/dapplewick"
    e2e_run_app wl__managed XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP="$WL_CURRENT_DESKTOP"
}

# Managed: the window manager has taken it (WM_STATE) and placed it.
wl__managed() { timeout 10 xprop -id "$E2E_WID" WM_STATE 2>/dev/null | grep -q 'Normal'; }

# wl_place_app X Y: moves the window as a user would drag it (sway centres floating windows and
# ignores what a program asks for; KWin and mutter take an X client's move, for its frame),
# then waits until XWayland has it there (under a frame's title bar, elsewhere).
wl_place_app()
{
    if [[ $WL_DESKTOP == sway ]]; then
        timeout 10 swaymsg "[pid=$E2E_PID] move absolute position $1 $2" >/dev/null || e2e_fatal "sway did not move the window"
        e2e_wait_for 5 wl__at "$1" "$2" || e2e_fatal "the window is at $(e2e_geometry), not at $1,$2"
    else
        timeout 10 xdotool windowmove "$E2E_WID" "$1" "$2" >/dev/null || e2e_fatal "the window could not be moved"
        e2e_wait_for 5 wl__near "$1" "$2" || e2e_fatal "the window is at $(e2e_geometry), not near $1,$2"
    fi
}

wl__at() { [[ $(e2e_geometry) == "$1 $2 "* ]]; }
wl__near()
{
    local x y w h
    read -r x y w h < <(e2e_geometry) && ((x >= $1 - 20 && x <= $1 + 20 && y >= $2 && y <= $2 + 60))
}

# wl_place_app_top_right: the window out of the way of the points picked, its place read back
# into APP_X APP_Y APP_W APP_H.
wl_place_app_top_right()
{
    local x y w h
    read -r x y w h < <(e2e_geometry)
    wl_place_app $((WL_ROOT_W - w - 20)) 60
    read -r APP_X APP_Y APP_W APP_H < <(e2e_geometry)
}

# wl_clear_of_app X Y: the point is not on the program's window (which the picture shows too).
wl_clear_of_app()
{
    ((!($1 >= APP_X && $1 < APP_X + APP_W && $2 >= APP_Y && $2 < APP_Y + APP_H))) \
        || e2e_fatal "($1,$2) lies under the program's window at $APP_X,$APP_Y ${APP_W}x$APP_H"
}

# wl_window_hex WID X Y: "#RRGGBB" that an X window of the program holds at a point of its own.
wl_window_hex() { wl_probe window-hex "$1" "$2,$3"; }

# wl_area_hex X Y: what the main window shows at a point of the client area.
wl_area_hex()
{
    local x y w h
    read -r x y w h < <(e2e_geometry) || return 1
    wl_window_hex "$E2E_WID" "$1" $((h - E2E_AREA_HEIGHT + $2))
}

# wl_wait_area_hex X Y HEX [SECONDS]: waits for the client area to show HEX at a point; prints
# the last value seen.
wl_wait_area_hex() { e2e_wait_output "$3" "${4:-5}" wl_area_hex "$1" "$2"; }

# --- the pick -------------------------------------------------------------------------------

# wl_start_capture HOW WHAT: the command, then the overlay; a failure of WHAT when none shows.
wl_start_capture()
{
    e2e_capture_command "$1"
    e2e_wait_for 10 e2e_find_overlay && return 0
    ((++E2E_FAILURES))
    e2e_log "FAIL: $2: no overlay covered the screen after the capture command ($1)"
    return 1
}

# wl_click_overlay X Y BUTTON: a press on the overlay, which closes it.
wl_click_overlay()
{
    e2e_click "$1" "$2" "$3"
    e2e_expect e2e_wait_for 5 e2e_overlay_gone
}

wl_window_colour() { wl_wait_area_hex "${BG_LEFT[@]}" "$1" 3; }

# wl_expect_picked HEX WHAT: the window and, auto-copy being on at a first start, the clipboard
# (set with the colour, so by then it has had its time).
wl_expect_picked()
{
    e2e_expect_eq "$1" "$(wl_window_colour "$1")" "$2: window"
    e2e_expect_eq "$1" "$(e2e_wait_clipboard "$1" 1)" "$2: clipboard"
}

# wl_expect_pick HOW X Y: the capture command given HOW (button | menu), the overlay showing
# the picture's pixel at the point, a left click there, and that pixel in window and clipboard.
wl_expect_pick()
{
    local how=$1 x=$2 y=$3 hex
    wl_clear_of_app "$x" "$y"
    hex=$(e2e_coord_hex "$x" "$y")
    wl_start_capture "$how" "($x,$y) by $how" || return 1
    # (Mapped is not yet painted.)
    e2e_expect_eq "$hex" "$(e2e_wait_output "$hex" 5 wl_window_hex "$E2E_OVERLAY" "$x" "$y")" \
        "($x,$y) by $how: the overlay shows the picture"
    wl_click_overlay "$x" "$y" 1
    wl_expect_picked "$hex" "($x,$y) by $how"
}

# wl_expect_picks_in_turn FIRST POINT...: wl_expect_pick at each "X,Y", the command given by
# the toolbar's button and the menu in turn, beginning with FIRST (button | menu).
wl_expect_picks_in_turn()
{
    local how=$1 point
    shift
    for point in "$@"; do
        wl_expect_pick "$how" "${point%,*}" "${point#*,}"
        [[ $how == button ]] && how=menu || how=button
    done
}

# wl_expect_scale2_pick X Y KEYS DX DY HOW: the capture command, the pointer on root point
# (X,Y), the keys (none: "-"; several: separated by spaces), then a left click there (HOW
# click) or Return (HOW return): the window and the clipboard hold exactly device pixel
# (2X+DX, 2Y+DY) of the coordinate picture.
wl_expect_scale2_pick()
{
    local x=$1 y=$2 keys=$3 dx=$4 dy=$5 how=$6 hex what
    what="scale 2: ($x,$y), keys $keys, $how"
    hex=$(e2e_coord_hex $((2 * x + dx)) $((2 * y + dy)))
    wl_start_capture button "$what" || return 1
    e2e_move $((x == 0 ? 1 : x - 1)) "$y"
    e2e_move "$x" "$y"
    # shellcheck disable=SC2086  # the keys, one word each
    [[ $keys == - ]] || e2e_key $keys
    if [[ $how == click ]]; then
        wl_click_overlay "$x" "$y" 1
    else
        e2e_key Return
        e2e_expect e2e_wait_for 5 e2e_overlay_gone
    fi
    e2e_expect_eq "$hex" "$(e2e_wait_clipboard "$hex" 3)" "$what: device pixel ($((2 * x + dx)),$((2 * y + dy)))"
    e2e_expect_eq "$hex" "$(wl_window_colour "$hex")" "$what: window"
}

# wl_expect_scale2_picks: at output scale 2, with the coordinate picture shown and the program
# running: the pointer alone takes exactly the top-left device pixel of its block (at the
# corners and inside); the keys reach the block's other three (the very last device pixel of
# the screen among them) and the block before; a click on the block the keys moved in takes
# their pixel.
wl_expect_scale2_picks()
{
    local last_x=$((WL_ROOT_W - 1)) last_y=$((WL_ROOT_H - 1)) row x y keys dx dy how
    for row in "5 5 - 0 0 click" "300 400 - 0 0 click" "$last_x $last_y - 0 0 click" \
        "300 400 Right 1 0" "300 400 Down 0 1" "$last_x $last_y Right,Down 1 1" \
        "300 400 Left -1 0" "300 400 Down,Right 1 1 click"; do
        read -r x y keys dx dy how <<<"$row"
        wl_clear_of_app "$x" "$y"
        wl_expect_scale2_pick "$x" "$y" "${keys//,/ }" "$dx" "$dy" "${how:-return}"
    done
}

# wl_find_box: the program's box of the capture command (its caption 画面上の色を取得), left in
# WL_BOX; false while there is none.
WL_BOX_TITLE='画面上の色を取得'
WL_BOX=
wl_find_box()
{
    local wid
    WL_BOX=
    for wid in $(timeout 10 xdotool search --onlyvisible --name "^$WL_BOX_TITLE\$" 2>/dev/null); do
        if [[ $(timeout 10 xdotool getwindowpid "$wid" 2>/dev/null) == "$E2E_PID" ]]; then
            WL_BOX=$wid
            return 0
        fi
    done
    return 1
}
wl_box_gone() { ! wl_find_box; }
wl_box_or_overlay() { wl_find_box || e2e_find_overlay; }
wl_overlay_state() { e2e_find_overlay && echo "overlay $E2E_OVERLAY" || echo "no overlay"; }

# wl_expect_box WHAT: the capture command has ended in its box and nothing covers the screen;
# the box is answered (Return) and gone.
wl_expect_box()
{
    # Whichever comes first: an overlay ends the wait as a box does, a failure at once.
    if ! e2e_wait_for 15 wl_box_or_overlay || ! wl_find_box; then
        ((++E2E_FAILURES))
        e2e_log "FAIL: $1: no box titled $WL_BOX_TITLE ($(wl_overlay_state))"
        ! e2e_find_overlay || e2e_key Escape
        return 1
    fi
    e2e_expect_eq "no overlay" "$(wl_overlay_state)" "$1: a box, and nothing covers the screen"
    e2e_wait_for 5 e2e__active "$WL_BOX" || e2e_activate "$WL_BOX"
    e2e_key Return
    e2e_expect e2e_wait_for 5 wl_box_gone
}
