#!/bin/bash
# shellcheck disable=SC2119  # helpers take optional arguments of their own
# Takes the README's screenshot: the program's window, frame included, on a private X server
# (Xvfb) with openbox, started from a fresh folder that holds a small settings file: an
# orange colour and a few colours in the history, as a person would have it after a while.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT.png]
#
# BUILD_DIR defaults to build/ (made and built here when needed), OUTPUT to docs/screenshot.png.
# The picture is read from the X server by the end-to-end tests' own helper, so nothing beyond
# the test tools (xvfb, openbox, xdotool, x11-utils, x11-xserver-utils, xclip) is needed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
out=${2:-$repo/docs/screenshot.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j2 --target dapplewick e2e_pixel >/dev/null

set +eu
# shellcheck source=tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel"
e2e_start_x
# Keep the pointer off the window so that no button shows its hover look.
e2e__x xdotool mousemove 1000 700 >/dev/null
e2e_prepare_app
cat >"$E2E_APPDIR/Dapplewick.ini" <<'INI'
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
mkdir -p "$(dirname "$out")"
e2e_grab "$x" "$y" "$w" "$h" "$out" || e2e_fatal "could not write $out"
e2e_log "wrote $out (${w}x${h})"
e2e_close_app 10 || true
