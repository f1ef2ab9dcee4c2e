#!/bin/bash
# Capture benchmark: for each Xvfb screen (with openbox, as the program meets it), the time from
# the capture command to the frozen picture and the readout on the screen (median and 95th
# percentile), as a ratio to one frame copied into fresh memory (mmap + memcpy) in the same run,
# and where that time goes: the command in steps, and the bare X requests on a connection of
# their own. Then one pointer move (the real pointer
# warped) in X round trips, the peak memory of a capture (here and in the X server) and many
# captures in a row, for growth of memory and X resources (xrestop, when installed).
#
#   bench/run_capture_bench.sh [--runs N] [--leak-runs N] [--moves N] [--build DIR] [SIZE ...]
#
# SIZE is WxH (one monitor) or WxH:N (the screen split into N monitors side by side through
# xrandr --setmonitor). Defaults: 1920x1080 3840x2160 7680x4320 3840x1080:2 3840x2160:2.
# DIR defaults to build-bench/ in the repository (made here when missing), a Release build
# without sanitizers. Target: capture <= 1.0 x fresh memcpy (1.2 at 8K), p95 <= 1.5.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=9
leakRuns=100
moves=300
build=$repo/build-bench
sizes=()
while (($#)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --leak-runs) leakRuns=$2; shift 2 ;;
    --moves) moves=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    [0-9]*x[0-9]*) sizes+=("$1"); shift ;;
    *) echo "usage: $0 [--runs N] [--leak-runs N] [--moves N] [--build DIR] [WxH[:MONITORS] ...]" >&2; exit 2 ;;
    esac
done
((${#sizes[@]})) || sizes=(1920x1080 3840x2160 7680x4320 3840x1080:2 3840x2160:2)
# shellcheck source=bench/bench_build.sh
source "$repo/bench/bench_build.sh"
bench_build "$build" capture_bench e2e_pixel
build=$BENCH_BUILD
# Counts the benchmark's waits for X replies, for the round trips of each step.
counter=$build/bench/xcb_reply_counter.so
if [[ ! -f $counter || $repo/bench/xcb_reply_counter.c -nt $counter ]]; then
    cc -shared -fPIC -O2 -o "$counter" "$repo/bench/xcb_reply_counter.c"
fi
command -v xrestop >/dev/null || echo "note: xrestop is not installed; X resources are not counted"

# "WxH+X+Y ..." for N monitors of equal width side by side on a WxH screen.
monitors_for()
{
    local w=$1 h=$2 n=$3 i list=()
    for ((i = 0; i < n; i++)); do
        list+=("$((w / n))x$h+$((i * w / n))+0")
    done
    echo "${list[*]}"
}

summary=()
status=0
for size in "${sizes[@]}"; do
    [[ $size =~ ^([0-9]+)x([0-9]+)(:([0-9]+))?$ ]] || { echo "not WxH[:N]: $size" >&2; exit 2; }
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} n=${BASH_REMATCH[4]:-1}
    out=$(
        set +eu
        # shellcheck disable=SC2034  # read by lib.sh
        ((n > 1)) && E2E_MONITORS=$(monitors_for "$w" "$h" "$n")
        # shellcheck source=tests/e2e/lib.sh
        source "$repo/tests/e2e/lib.sh"
        e2e_init "$build/bench/capture_bench" "$build/tests/e2e/e2e_pixel" >/dev/null
        e2e_start_x "${w}x${h}x24" >/dev/null 2>&1
        LD_PRELOAD=$counter CAPTURE_BENCH_SERVER_PID=$E2E_XVFB_PID QT_QPA_PLATFORM=xcb \
            "$build/bench/capture_bench" --runs "$runs" --leak-runs "$leakRuns" --moves "$moves" 2>/dev/null
    ) || { echo "$size: the benchmark failed" >&2; status=1; continue; }
    report=$(awk -v size="$size" -v runs="$runs" -v cores="$(nproc)" '
        { v[$1] = $2; line[$1] = $0 }
        function step(label, k, sum, note) {
            x = v[k "_ms"]
            printf "    %-40s %8.2f ms %5.2f x fr %5.0f%% %6.2f ms %9d %12d%s\n", label, x, x / f, 100 * x / sum, v[k "_cpu_ms"], v[k "_requests"], v[k "_round_trips"], note
        }
        function kinds(k) { s = line[k]; sub(/^[^ ]+ ?/, "", s); return s == "" ? "-" : s }
        END {
            f = v["fresh_memcpy_ms"]; rt = v["round_trip_ms"]; c = v["capture_ms"]
            printf "%s: %s, %d monitor(s), %.1f MiB a frame; medians of %d runs; load average %.2f -> %.2f on %d cores\n", size, v["screen"], v["monitors"], v["frame_mib"], runs, v["load_before"], v["load_after"], cores
            printf "  baselines: fresh memcpy %.2f ms, warm memcpy %.2f ms, X round trip %.3f ms (own connection %.3f ms), Qt grab alone %.2f ms = %.2f x fresh (%s)\n", f, v["memcpy_ms"], rt, v["bare_round_trip_ms"], v["qt_grab_ms"], v["qt_grab_ms"] / f, v["qt_grab_size"]
            printf "  CAPTURE TO PICTURE AND READOUT SHOWN %8.2f ms = %5.2f x fresh memcpy, 95th percentile %.2f ms = %5.2f x   (target <= 1.0, 1.2 at 8K; p95 <= 1.5)\n", c, c / f, v["capture_ms_p95"], v["capture_ms_p95"] / f
            printf "    take: pixmap (copy after the map)  %8.2f ms  %5.2f x fresh\n", v["capture_take_ms"], v["capture_take_ms"] / f
            printf "    exec: map, copy, readout, sync     %8.2f ms  %5.2f x fresh\n", v["capture_exec_ms"], v["capture_exec_ms"] / f
            n = split("take show readout cursor grab", st, " ")
            split("frozen pixmap created|overlay shown: map + copy + background|readout: pixels beneath + 2 pictures put|pointer picture set|pointer and keyboard grabs", label, "|")
            sum = 0
            for (i = 1; i <= n; i++) sum += v["step_" st[i] "_ms"]
            printf "  the same in steps, each closed by a sync (sum %.2f ms = %.2f x fresh):\n", sum, sum / f
            printf "    %-40s %8s %10s %6s %9s %9s %12s\n", "", "wall", "", "share", "GUI CPU", "requests", "round trips"
            for (i = 1; i <= n; i++) step(label[i], "step_" st[i], sum, "")
            step("teardown", "step_teardown", sum, "  after the close, off the path")
            printf "  bare X requests, no Qt, connection of their own:\n"
            printf "    %-40s %8.2f ms  %5.2f x fresh\n", "CreatePixmap + CreateGC + sync", v["bare_pixmap_ms"], v["bare_pixmap_ms"] / f
            printf "    %-40s %8.2f ms  %5.2f x fresh\n", "CopyArea root -> pixmap + sync", v["bare_copy_ms"], v["bare_copy_ms"] / f
            printf "    %-40s %8.2f ms  %5.2f x fresh\n", "CreateWindow (override-redirect) + sync", v["bare_window_ms"], v["bare_window_ms"] / f
            printf "    %-40s %8.2f ms  %5.2f x fresh\n", "MapWindow, pixmap background, Expose", v["bare_map_painted_ms"], v["bare_map_painted_ms"] / f
            printf "    %-40s %8.2f ms  %5.2f x fresh\n", "MapWindow, no background, Expose", v["bare_map_unpainted_ms"], v["bare_map_unpainted_ms"] / f
            printf "    %-40s %8.2f ms  %5.2f x fresh\n", "the current order, in one go", v["bare_capture_ms"], v["bare_capture_ms"] / f
            printf "    %-40s %8.2f ms  %5.2f x fresh  (frozen, copy done, at %.2f ms = %.2f x; pixels %s)\n", "map first, copy after: shown", v["bare_reordered_shown_ms"], v["bare_reordered_shown_ms"] / f, v["bare_reordered_frozen_ms"], v["bare_reordered_frozen_ms"] / f, v["reordered_mismatches"] + 0 == 0 ? "equal" : "DIFFER"
            printf "    %-40s %8.2f ms\n", "FreePixmap + DestroyWindow + sync", v["bare_teardown_ms"]
            printf "  pointer move, real pointer warped (RT = one X round trip, %.3f ms):\n", rt
            printf "    %-40s %8.3f ms = %5.1f RT\n", "warp + sync alone", v["warp_ms"], v["warp_ms"] / rt
            sh = v["move_shown_ms"]; readout = sh - (v["warp_ms"] - rt)
            printf "    %-40s %8.3f ms = %5.1f RT, 95th percentile %.3f ms  (%d requests, at most %d; %d round trips a move; %d wrong, %d timed out)\n", "warp to readout on the screen + sync", sh, sh / rt, v["move_shown_p95_ms"], v["move_requests"], v["move_requests_max"], v["move_round_trips"], v["move_wrong"], v["move_timeouts"]
            printf "    %-40s %8.3f ms = %5.1f RT\n", "readout (less the warp itself)", readout, readout / rt
            printf "    %-40s %8.3f ms = %5.1f RT  (%d round trips)\n", "move handler alone", v["move_handler_ms"], v["move_handler_ms"] / rt, v["move_handler_round_trips"]
            printf "  peak extra memory of a capture: %.2f frames here, %.2f in the X server; Qt grab alone %.2f frames\n", v["capture_peak_frames"], v["server_peak_frames"], v["qt_grab_peak_frames"]
            printf "  %d captures: RSS %d -> %d KiB (heap in use %d -> %d KiB), X server RSS %d -> %d KiB, X resources %d -> %d (%s-> %s)\n", v["leak_runs"], v["rss_first_kib"], v["rss_last_kib"], v["heap_first_kib"], v["heap_last_kib"], v["server_rss_first_kib"], v["server_rss_last_kib"], v["x_resources_first"], v["x_resources_last"], kinds("x_resources_first_kinds"), kinds("x_resources_last_kinds")
            printf "SUMMARY %s %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n", size, f, c, c / f, v["capture_ms_p95"] / f, v["capture_take_ms"] / f, v["bare_capture_ms"] / f, v["bare_reordered_shown_ms"] / f
        }' <<<"$out")
    grep -v '^SUMMARY ' <<<"$report"
    summary+=("$(grep '^SUMMARY ' <<<"$report" | cut -d' ' -f2-)")
    echo
done
echo "capture to picture and readout shown, as a ratio to one frame copied into fresh memory (target <= 1.0):"
printf '  %-12s %9s %11s %7s %7s %7s %9s %11s\n' size "fresh ms" "capture ms" ratio "p95" "take" "bare X" "map first"
for line in "${summary[@]}"; do
    # shellcheck disable=SC2086
    printf '  %-12s %9.2f %11.2f %7.2f %7.2f %9.2f %9.2f %11.2f\n' $line
done
exit $status
