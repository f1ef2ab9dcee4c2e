#!/bin/bash
# Capture benchmark: for each Xvfb screen size (with openbox, as the program meets it), the
# time from the capture command to the overlay showing the frozen picture, one pointer-move
# readout and the peak memory of a capture, as ratios to baselines measured in the same run:
# a plain memcpy of one frame (warm and into fresh memory) and Qt's own screen grab; beside the
# capture (the picture kept on the X server), the same overlay showing an image grabbed through
# shared memory and one grabbed by Qt. Then 200 captures in a row, for growth of memory and X
# resources (xrestop, when installed).
#
#   bench/run_capture_bench.sh [--runs N] [--leak-runs N] [--build DIR] [SIZE ...]
#
# SIZE defaults to 1920x1080 3840x2160 7680x4320. DIR defaults to build-bench/ in the
# repository (made here when missing), a Release build without sanitizers.
# Targets at 3840x2160: capture <= 4 x memcpy, readout < 0.2 ms, peak <= 1.5 frames.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=15
leakRuns=200
build=$repo/build-bench
sizes=()
while (($#)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --leak-runs) leakRuns=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    [0-9]*x[0-9]*) sizes+=("$1"); shift ;;
    *) echo "usage: $0 [--runs N] [--leak-runs N] [--build DIR] [WxH ...]" >&2; exit 2 ;;
    esac
done
((${#sizes[@]})) || sizes=(1920x1080 3840x2160 7680x4320)
mkdir -p "$build"
build=$(cd "$build" && pwd)
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAPPLEWICK_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" -j2 --target capture_bench e2e_pixel >/dev/null
command -v xrestop >/dev/null || echo "note: xrestop is not installed; X resources are not counted"

status=0
for size in "${sizes[@]}"; do
    out=$(
        set +eu
        # shellcheck source=tests/e2e/lib.sh
        source "$repo/tests/e2e/lib.sh"
        e2e_init "$build/bench/capture_bench" "$build/tests/e2e/e2e_pixel" >/dev/null
        e2e_start_x "${size}x24" >/dev/null
        QT_QPA_PLATFORM=xcb "$build/bench/capture_bench" --runs "$runs" --leak-runs "$leakRuns" 2>/dev/null
    ) || { echo "$size: the benchmark failed" >&2; status=1; continue; }
    awk -v size="$size" -v runs="$runs" '
        { v[$1] = $2 }
        END {
            m = v["memcpy_ms"]; f = v["fresh_memcpy_ms"]; q = v["qt_grab_ms"]
            printf "%s (%s, %.1f MiB a frame), medians of %d runs\n", size, v["method"], v["frame_mib"], runs
            printf "  baselines: memcpy %.2f ms, into fresh memory %.2f ms, Qt grab alone %.2f ms (%.1f x memcpy)\n", m, f, q, q / m
            printf "  server pixmap copy alone  %8.2f ms  %5.1f x memcpy  %5.2f x fresh memcpy\n", v["pixmap_copy_ms"], v["pixmap_copy_ms"] / m, v["pixmap_copy_ms"] / f
            printf "  shared-memory grab alone  %8.2f ms  %5.1f x memcpy  %5.2f x fresh memcpy\n", v["shm_grab_ms"], v["shm_grab_ms"] / m, v["shm_grab_ms"] / f
            printf "  capture to picture shown  %8.2f ms  %5.1f x memcpy  %5.2f x fresh memcpy  %5.2f x Qt grab\n", v["capture_ms"], v["capture_ms"] / m, v["capture_ms"] / f, v["capture_ms"] / q
            printf "  same, shared-memory image %8.2f ms  %5.1f x memcpy\n", v["shm_capture_ms"], v["shm_capture_ms"] / m
            printf "  same through Qt grab      %8.2f ms  %5.1f x memcpy\n", v["qt_capture_ms"], v["qt_capture_ms"] / m
            printf "  pointer-move readout      %8.4f ms handler, %.4f ms with the swatch and labels on the screen (%.2f paints a move)\n", v["move_ms"], v["move_shown_ms"], v["move_ms_paints_per_move"]
            printf "  same, shared-memory image %8.4f ms handler, %.4f ms with the swatch and labels on the screen (%.2f paints a move)\n", v["shm_move_ms"], v["shm_move_shown_ms"], v["shm_move_ms_paints_per_move"]
            printf "  peak extra memory         %8.2f frames (shared-memory image %.2f, through Qt grab %.2f, Qt grab alone %.2f)\n", v["capture_peak_frames"], v["shm_capture_peak_frames"], v["qt_capture_peak_frames"], v["qt_grab_peak_frames"]
            printf "  %d captures: RSS %d -> %d KiB, X resources %d -> %d\n", v["leak_runs"], v["rss_first_kib"], v["rss_last_kib"], v["x_resources_first"], v["x_resources_last"]
        }' <<<"$out"
done
exit $status
