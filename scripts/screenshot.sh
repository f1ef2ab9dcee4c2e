#!/bin/bash
# shellcheck disable=SC2119  # helpers take optional arguments of their own
# Takes the README's screenshots: the program's window, frame included, on a private X server
# (Xvfb) with openbox, started from a fresh folder that holds a small settings file: an
# orange colour and a few colours in the history, as a person would have it after a while.
# With "pick", a screen pick over a colourful desktop instead: the window, the readout over
# it and the magnifier beside the pointer.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT.png] [window|pick]
#
# BUILD_DIR defaults to build/ (made and built here when needed), OUTPUT to docs/screenshot.png
# (docs/pick.png for a pick).
# The picture is read from the X server by the end-to-end tests' own helper, so nothing beyond
# the test tools (xvfb, openbox, xdotool, x11-utils, x11-xserver-utils, xclip) is needed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
mode=${3:-window}
if [[ $mode == pick ]]; then out=${2:-$repo/docs/pick.png}; else out=${2:-$repo/docs/screenshot.png}; fi
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j2 --target dapplewick e2e_pixel >/dev/null

set +eu
# shellcheck source=tests/e2e/lib/lib.sh
source "$repo/tests/e2e/lib/lib.sh"
e2e_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel"
e2e_start_x
# Keep the pointer off the window so that no button shows its hover look.
e2e__x xdotool mousemove 1000 700 >/dev/null
e2e_prepare_app
cat >"$E2E_APPDIR/Dapplewick.ini" <<'INI'
[Window]
Top=1500
Left=3000
[Color]
Red=255
Green=128
Blue=0
[View]
WindowFront=0
[Copy]
AutoCopy=0
[Record]
PicRecord1= 33023
PicRecord2= 11829830
PicRecord3= 3329330
PicRecord4= 14381203
PicRecord5= 2763429
INI
e2e_launch_app

# Painted: the background (the stored orange) shows left of the bands.
[[ $(e2e_wait_area_pixel 8 120 "255 128 0" 10) == "255 128 0" ]] \
    || e2e_log "warning: the background is not orange; taking the picture anyway"
sleep 0.5

read -r x y w h < <(e2e_frame_geometry) || e2e_fatal "no window geometry"
if [[ $mode == pick ]]; then
    # A desktop of many colours; the pipette over it, right of the window.
    e2e__x "$E2E_PIXEL" coord-root || e2e_fatal "coord-root failed"
    e2e_click_area 20 11
    sleep 0.5
    e2e__x xdotool mousemove $((x + w + 100)) $((y + 90)) >/dev/null
    sleep 0.5
    w=$((w + 260)) h=$((h + 40))
fi
mkdir -p "$(dirname "$out")"
e2e_grab "$x" "$y" "$w" "$h" "$out" || e2e_fatal "could not write $out"
e2e_log "wrote $out (${w}x${h})"
[[ $mode != pick ]] || e2e_key Escape
e2e_close_app 10 || true
