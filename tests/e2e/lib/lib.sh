# shellcheck shell=bash disable=SC2034  # variables are read by the test scripts
# End-to-end harness: a private X server (Xvfb) with openbox, the built program copied into a
# fresh folder and started there, driven and read back through the X-client layer of every
# harness (xclient.sh: xdotool, xwininfo, xprop, xclip) and, here where the root holds what
# the screen shows, root-window pixels through the e2e_pixel helper.
#
# Use from a test script:
#
#   source "$(dirname "$0")/lib/lib.sh"
#   e2e_init "$@"             # $1 = program, $2 = e2e_pixel helper (both given by ctest)
#   e2e_start_x               # Xvfb + openbox; exits 77 (skip) only when Xvfb cannot start
#   e2e_start_app             # copy into $E2E_APPDIR, start, wait for the window ($E2E_WID)
#   e2e_expect_eq "255 255 255" "$(e2e_area_pixel "${BG_LEFT[@]}")" "background"
#   e2e_done                  # prints the result and exits 0 (failures exit 1 on the spot)
#
# Everything it starts is stopped and its temporary folder removed when the script ends,
# however it ends. Every wait is bounded; no helper can hang a test.
#
# The places of the window's controls are named in controls.sh, sourced here: "${BG_LEFT[@]}"
# and the like at a scale of 1; at another (e2e_set_layout_dpi) e2e_click_control NAME,
# e2e_control_pixel NAME and e2e_px turn them into device pixels.
#
# Knobs (environment): E2E_SCREEN (1024x768x24), E2E_DPI (96), E2E_TIMEOUT (seconds for one
# wait, 20), E2E_AREA_HEIGHT (height of the client area below the menu bar, AREA_HEIGHT),
# E2E_LAYOUT_DPI (the dpi the program lays out at, 96), E2E_KEEP_TMP=1 keeps the temporary
# folder for a look afterwards.
#
# For other desktops than one plain monitor at 96 dpi (all off unless set):
#   E2E_MONITORS="1920x1080+0+0 1920x1080+1920+0"  splits the screen into RandR monitors
#       (xrandr --setmonitor) before the window manager starts; the first is the primary;
#       e2e_set_monitors changes them for programs started later.
#   E2E_XFT_DPI=144  puts "Xft.dpi: 144" into the resource database (xrdb) before the window
#       manager starts, which is where Qt on X11 reads its scale from (144 / 96 = 1.5);
#       e2e_set_xft_dpi changes it for programs started later.
#   E2E_QT_SCALING=1  leaves Qt's high-DPI scaling on; otherwise it is switched off, so that
#       nothing of the machine's own setup can scale the program.
#   E2E_COMPOSITOR=1  runs a compositing manager (xcompmgr) beside openbox, as composited X11
#       desktops do: every window is drawn off the screen and the manager makes the frames;
#       E2E_COMPOSITOR=fading has it fade windows in and out over a third of a second.
# e2e_spawn starts another X client (a window of someone else's) that is stopped with the rest.

# shellcheck source=tests/e2e/lib/controls.sh
source "$(dirname "${BASH_SOURCE[0]}")/controls.sh"

E2E_SCREEN=${E2E_SCREEN:-1024x768x24}
E2E_DPI=${E2E_DPI:-96}
# The program's version (ctest passes it from project()), for checks of its caption.
E2E_VERSION=${E2E_VERSION:-}
E2E_MONITORS=${E2E_MONITORS:-}
E2E_XFT_DPI=${E2E_XFT_DPI:-}
E2E_QT_SCALING=${E2E_QT_SCALING:-0}
E2E_COMPOSITOR=${E2E_COMPOSITOR:-0}
# The root window gets a colour no test expects, so an unpainted window never passes for white
# or black.
E2E_ROOT_COLOR=${E2E_ROOT_COLOR:-#3a6ea5}

E2E_LIBDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TMP=
E2E_EXE=
E2E_XVFB_PID=
E2E_WM_PID=
E2E_SPAWNED=()
E2E_APP_ENV=()

# shellcheck source=tests/e2e/lib/checks.sh
source "$E2E_LIBDIR/checks.sh"
# shellcheck source=tests/e2e/lib/xclient.sh
source "$E2E_LIBDIR/xclient.sh"

# Stops everything we started, youngest first, and removes the temporary folder.
e2e_cleanup()
{
    local status=$?
    trap - EXIT INT TERM
    local pid
    for pid in "${E2E_SPAWNED[@]}"; do
        e2e_stop_pid "$pid"
    done
    E2E_SPAWNED=()
    e2e_stop_app_hard
    for pid in "$E2E_WM_PID" "$E2E_XVFB_PID"; do
        [[ -n $pid ]] || continue
        kill -TERM "$pid" 2>/dev/null
        e2e__wait_exit "$pid" 5 || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    E2E_WM_PID='' E2E_XVFB_PID=''
    e2e_remove_tmp "$E2E_TMP"
    exit "$status"
}

# e2e_init PROGRAM PIXEL_HELPER: checks the tools, makes the temporary folder, sets the traps.
e2e_init()
{
    E2E_EXE=${1:-}
    E2E_PIXEL=${2:-}
    e2e_need_executable program "$E2E_EXE"
    e2e_need_executable "pixel helper" "$E2E_PIXEL"
    e2e_need_tools openbox xdotool xwininfo xprop xclip xsetroot timeout
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-e2e.XXXXXX") || e2e_fatal "no temporary folder"
    e2e_private_session "$E2E_TMP" e2e_cleanup
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
    unset QT_SCALE_FACTOR_ROUNDING_POLICY QT_USE_PHYSICAL_DPI
    if [[ $E2E_QT_SCALING == 1 ]]; then
        unset QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING
    else
        export QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_ENABLE_HIGHDPI_SCALING=0
    fi
}

# e2e_write_openbox_rc FILE: a minimal openbox setup so that the frame, placement and focus are
# the same on every machine, whatever the system's rc.xml says.
e2e_write_openbox_rc()
{
    cat >"$1" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
    <focusLast>yes</focusLast>
  </focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLC</titleLayout>
    <keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify>
  </theme>
  <desktops><number>1</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <!-- No plain-button binding on the "Frame" context: it covers the client too and would
         swallow every click meant for the program. -->
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
  <applications/>
</openbox_config>
EOF
}

# e2e_start_x [SCREEN]: starts Xvfb on a free display and openbox on it; exports DISPLAY.
# A missing or failing Xvfb is the one reason to skip; anything after that is a failure.
e2e_start_x()
{
    local screen=${1:-$E2E_SCREEN}
    command -v Xvfb >/dev/null || e2e_skip "Xvfb is not installed"
    local fdfile=$E2E_TMP/display
    : >"$fdfile"
    # -displayfd picks a free display and writes its number once the server accepts clients.
    Xvfb -displayfd 3 -screen 0 "$screen" -dpi "$E2E_DPI" -nolisten tcp -noreset \
        3>"$fdfile" >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local deadline=$((SECONDS + 10))
    until [[ -s $fdfile ]] && grep -q '^[0-9]' "$fdfile"; do
        if ! kill -0 "$E2E_XVFB_PID" 2>/dev/null || ((SECONDS >= deadline)); then
            tail -n 5 "$E2E_TMP/xvfb.log" | sed 's/^/  xvfb: /' >&2
            e2e_skip "Xvfb could not start"
        fi
        sleep 0.05
    done
    DISPLAY=:$(head -n1 "$fdfile")
    export DISPLAY
    e2e_log "Xvfb on $DISPLAY ($screen, $E2E_DPI dpi)"
    e2e__x xsetroot -solid "$E2E_ROOT_COLOR" || e2e_fatal "xsetroot failed"
    [[ -z $E2E_MONITORS ]] || e2e_set_monitors "$E2E_MONITORS"
    [[ -z $E2E_XFT_DPI ]] || e2e_set_xft_dpi "$E2E_XFT_DPI"

    local rc=$E2E_TMP/openbox-rc.xml
    e2e_write_openbox_rc "$rc"
    openbox --config-file "$rc" --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    e2e_wait_for 10 e2e_wm_ready || {
        sed 's/^/  openbox: /' "$E2E_TMP/openbox.log" >&2
        e2e_fatal "openbox did not come up"
    }
    case $E2E_COMPOSITOR in
    1) e2e_start_compositor ;;
    fading) e2e_start_compositor -f ;;
    esac
}

# The compositing manager owns its selection once it composes the screen.
e2e__compositing() { [[ $(e2e__x "$E2E_PIXEL" cm-owner) =~ ^[1-9] ]]; }

# e2e_start_compositor [OPTION...]: xcompmgr on the display, stopped with the rest; waits until
# it runs.
e2e_start_compositor()
{
    e2e_need_tools xcompmgr
    e2e_spawn xcompmgr "$@"
    e2e_wait_for 10 e2e__compositing || e2e_fatal "xcompmgr did not come up"
    e2e_log "compositing manager xcompmgr $*"
}

# e2e_set_monitors "WxH+X+Y ...": the screen as RandR monitors e2e-1, e2e-2, ..., the first
# the primary and holding Xvfb's one output; the physical size is kept at the server's dpi.
e2e_set_monitors()
{
    command -v xrandr >/dev/null || e2e_fatal "xrandr is not installed"
    local output n=0 name geometry w h x y
    output=$(e2e__x xrandr | awk '$2 == "connected" { print $1; exit }')
    [[ -n $output ]] || e2e_fatal "xrandr shows no connected output"
    # Monitors of an earlier call go first, or the server refuses the output in a new one.
    for name in $(e2e__x xrandr --listmonitors | awk '{ sub(/^[*+]+/, "", $2) } $2 ~ /^e2e-/ { print $2 }'); do
        e2e__x xrandr --delmonitor "$name" >/dev/null || e2e_fatal "xrandr --delmonitor $name failed"
    done
    for geometry in $1; do
        [[ $geometry =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || e2e_fatal "not WxH+X+Y: $geometry"
        read -r w h x y <<<"${BASH_REMATCH[*]:1}"
        # A leading "*" makes the monitor the primary; the output goes with the first only.
        if ((++n == 1)); then name="*e2e-$n"; else name="e2e-$n" output=none; fi
        e2e__x xrandr --setmonitor "$name" \
            "$w/$((w * 254 / (E2E_DPI * 10)))x$h/$((h * 254 / (E2E_DPI * 10)))+$x+$y" "$output" \
            >/dev/null || e2e_fatal "xrandr --setmonitor failed for $geometry"
    done
    e2e_log "monitors: $(e2e__x xrandr --listmonitors | sed 1d | awk '{ print $2, $3 }' | paste -sd ';' -)"
}

# e2e_set_xft_dpi DPI: "Xft.dpi: DPI" in the resource database, for programs started after.
e2e_set_xft_dpi()
{
    command -v xrdb >/dev/null || e2e_fatal "xrdb is not installed"
    printf 'Xft.dpi: %s\n' "$1" | e2e__x xrdb -merge - || e2e_fatal "xrdb failed"
    e2e_log "Xft.dpi $1"
}

# e2e_set_layout_dpi DPI: programs started after lay out at DPI (Xft.dpi, which Qt scales by
# with E2E_QT_SCALING=1); the points of controls.sh and the area's height follow.
e2e_set_layout_dpi()
{
    e2e_set_xft_dpi "$1"
    E2E_LAYOUT_DPI=$1
    E2E_AREA_HEIGHT=$(e2e_px "$AREA_HEIGHT")
}

# e2e_spawn COMMAND...: starts COMMAND in the background, its output in the temporary folder;
# its pid is left in E2E_SPAWNED_PID. It is stopped when the script ends.
e2e_spawn()
{
    "$@" >>"$E2E_TMP/spawned.log" 2>&1 &
    E2E_SPAWNED_PID=$!
    E2E_SPAWNED+=("$E2E_SPAWNED_PID")
}

# e2e_prepare_app: a fresh folder holding only a copy of the program; tests may put files
# (settings, readme) there before e2e_launch_app.
e2e_prepare_app() { e2e_copy_app "$E2E_TMP/app" "$E2E_EXE"; }

# e2e_launch_app: starts the copy in its folder and waits until its top-level window is mapped
# and managed by the window manager. Sets E2E_PID and E2E_WID. E2E_APP_ENV: NAME=VALUE words
# for the program's environment alone (not the script's).
e2e_launch_app()
{
    [[ -n $E2E_APPDIR ]] || e2e_prepare_app
    E2E_APPLOG=$E2E_TMP/app.log
    e2e_run_app e2e__managed "${E2E_APP_ENV[@]}"
}

# Managed: openbox has framed it (the frame extents are set) and the pointer can reach it.
e2e__managed() { xprop -id "$E2E_WID" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

e2e_start_app()
{
    e2e_prepare_app
    e2e_launch_app
}

e2e_dump_app_log() { e2e_show_log "program output" "$E2E_APPLOG"; }

# --- reading the window ---------------------------------------------------------------------

# e2e_frame_extents [WID]: "LEFT RIGHT TOP BOTTOM" of the window manager's frame.
e2e_frame_extents()
{
    e2e__x xprop -id "${1:-$E2E_WID}" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','
}

# e2e_frame_geometry [WID]: "X Y W H" of the window with its frame.
e2e_frame_geometry()
{
    local x y w h l r t b
    read -r x y w h < <(e2e_geometry "${1:-$E2E_WID}") || return 1
    read -r l r t b < <(e2e_frame_extents "${1:-$E2E_WID}")
    echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}

# e2e_pixel X Y: "R G B" at a screen point.
e2e_pixel() { e2e__x "$E2E_PIXEL" pixel "$1" "$2"; }

# e2e_client_pixel X Y / e2e_area_pixel X Y: the same, relative to the client area or to the
# area below the menu bar.
e2e_client_pixel()
{
    local ox oy
    read -r ox oy < <(e2e_client_origin) || return 1
    e2e_pixel $((ox + $1)) $((oy + $2))
}

e2e_area_pixel()
{
    local ox oy
    read -r ox oy < <(e2e_area_origin) || return 1
    e2e_pixel $((ox + $1)) $((oy + $2))
}

# e2e_control_pixel NAME: e2e_area_pixel at a point of controls.sh, in device pixels at
# E2E_LAYOUT_DPI.
e2e_control_pixel()
{
    local x y
    read -r x y < <(e2e_point "$1")
    e2e_area_pixel "$x" "$y"
}

# e2e_read_area [X Y W H]: a rectangle of the area below the menu bar (all of it when none is
# given), read from the screen at once; e2e_shot_pixel then answers for its points.
E2E_SHOT=()
E2E__SHOT_RECT=()
e2e_read_area()
{
    local ox oy w h
    read -r ox oy < <(e2e_area_origin) || return 1
    if (($# == 4)); then
        E2E__SHOT_RECT=("$@")
    else
        read -r _ _ w h < <(e2e_geometry) || return 1
        E2E__SHOT_RECT=(0 0 "$w" "$E2E_AREA_HEIGHT")
    fi
    mapfile -t E2E_SHOT < <(e2e__x "$E2E_PIXEL" pixels $((ox + E2E__SHOT_RECT[0])) $((oy + E2E__SHOT_RECT[1])) \
        "${E2E__SHOT_RECT[2]}" "${E2E__SHOT_RECT[3]}")
    ((${#E2E_SHOT[@]} == E2E__SHOT_RECT[2] * E2E__SHOT_RECT[3]))
}

# e2e_shot_pixel X Y: "R G B" at a point of the area (as e2e_area_pixel) from what
# e2e_read_area read last; nothing outside its rectangle.
e2e_shot_pixel()
{
    local x=$(($1 - E2E__SHOT_RECT[0])) y=$(($2 - E2E__SHOT_RECT[1]))
    ((x >= 0 && y >= 0 && x < E2E__SHOT_RECT[2] && y < E2E__SHOT_RECT[3])) || return 1
    printf '%s\n' "${E2E_SHOT[y * E2E__SHOT_RECT[2] + x]}"
}

# e2e_grab X Y W H FILE: the screen rectangle as PNG.
e2e_grab() { e2e__x "$E2E_PIXEL" grab "$@"; }

# e2e_diff A.png B.png [X Y W H]: how many pixels of the two pictures differ (those in the
# rectangle left out); -1 when they cannot be compared.
e2e_diff() { e2e__x "$E2E_PIXEL" diff "$@"; }

# e2e_wait_area_pixel X Y "R G B" [SECONDS]: waits for the repaint; prints the last value seen.
e2e_wait_area_pixel() { e2e_wait_output "$3" "${4:-5}" e2e_area_pixel "$1" "$2"; }

# e2e_traced PID: whether a tracer (strace) is attached to PID.
e2e_traced() { [[ $(awk '/^TracerPid:/ { print $2 }' "/proc/$1/status") != 0 ]]; }

# e2e_can_trace: whether strace is here and may attach to a process of ours (a container may
# forbid ptrace); tests that slow the program down with it need both.
e2e_can_trace()
{
    command -v strace >/dev/null || return 1
    local probe tracer traced=1
    sleep 30 &
    probe=$!
    strace -qq -o /dev/null -p "$probe" &
    tracer=$!
    e2e_wait_for 5 e2e_traced "$probe" && traced=0
    kill "$tracer" "$probe" 2>/dev/null
    wait "$tracer" "$probe" 2>/dev/null
    return "$traced"
}
