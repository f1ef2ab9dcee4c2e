#!/bin/bash
# shellcheck disable=SC2119  # helpers take optional arguments of their own
# Wayland capture benchmark, on the headless sway desktop of the end-to-end tests (1920 x 1080,
# software rendering, the coordinate picture as background): the time of a bare call of the
# Screenshot portal (call sent to answer received, as e2e_wayland_probe sees it) beside the
# time from the program's capture command (the toolbar's pipette, clicked through XTEST) to its
# overlay holding the screen's picture. The latter is seen from outside the program: a second
# X client polls XWayland until a viewable window covers the root and reads the picture's
# colours back from it at two points. Medians of N runs of each, after one run of each that
# is not counted (it starts the portal, its backends and the program's bus connection), and
# their ratio.
#
#   bench/run_wayland_bench.sh [--runs N] [--build DIR]
#
# DIR defaults to build-bench/ in the repository (made here when missing), a Release build
# without sanitizers.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_build.sh
source "$repo/bench/bench_build.sh"
bench_options 9 "$@"
runs=$BENCH_RUNS
bench_build "$BENCH_DIR" dapplewick e2e_pixel e2e_wayland_probe e2e_wayland_rootshim
build=$BENCH_BUILD

set +eu
# shellcheck source=tests/e2e/wayland_lib.sh
source "$repo/tests/e2e/wayland_lib.sh"
wl_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel" "$build/tests/e2e/e2e_wayland_probe" \
    "$build/tests/e2e/libe2e_wayland_rootshim.so"
wl_start_desktop sway
wl_start_bus portal

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each measurement leaves its time in ms in MS; they run in this shell, so that a failure ends
# the benchmark.
MS=

# bare_call: one bare portal call, answer received.
bare_call()
{
    local out
    out=$(wl_probe screenshot) || e2e_fatal "a bare portal call failed: $out"
    MS=$(awk '/^answer_ms / { print $2 }' <<<"$out")
}

# Two points of the picture, away from the window (placed at the top right) and the pointer.
PROBES=("5,5=$(e2e_coord_hex 5 5)" "1900,1000=$(e2e_coord_hex 1900 1000)")

# capture: from the click on the pipette to the overlay showing the picture; then Escape
# closes the overlay.
capture()
{
    local t0 out ox oy bx by
    read -r ox oy < <(e2e_area_origin)
    read -r bx by < <(e2e_point PIPETTE)
    e2e_move $((ox + bx)) $((oy + by)) || e2e_fatal "the pointer did not reach the pipette"
    t0=$(date +%s%N)
    timeout 10 xdotool click 1
    out=$(wl_probe wait-overlay "$t0" 10000 "${PROBES[@]}") \
        || e2e_fatal "the overlay never showed the screen's picture: $out"
    [[ $(awk '/^looks / { print $2 }' <<<"$out") != 1 ]] \
        || e2e_log "note: the overlay was there at the probe's first look; that run is an upper bound"
    E2E_OVERLAY=$(awk '/^window / { print $2 }' <<<"$out")
    e2e_key Escape
    e2e_wait_for 5 e2e_overlay_gone || e2e_fatal "Escape did not close the overlay"
    MS=$(awk '/^shown_ms / { print $2 }' <<<"$out")
}

# xdotool_run: one start of xdotool, which every capture time includes for its click.
xdotool_run()
{
    local t0 t1
    t0=$(date +%s%N)
    timeout 10 xdotool getmouselocation >/dev/null
    t1=$(date +%s%N)
    MS=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
}

wl_launch_app
read -r _ _ w _ < <(e2e_geometry)
wl_place_app $((WL_ROOT_W - w - 20)) 20

bare_call
first_bare=$MS
capture
first_capture=$MS
bare=() shown=() spawn=()
for ((i = 0; i < runs; i++)); do
    bare_call
    bare+=("$MS")
    capture
    shown+=("$MS")
    xdotool_run
    spawn+=("$MS")
done
e2e_close_app 10 || e2e_log "the program did not end on close"

bare_median=$(printf '%s\n' "${bare[@]}" | median)
shown_median=$(printf '%s\n' "${shown[@]}" | median)
spawn_median=$(printf '%s\n' "${spawn[@]}" | median)
awk -v runs="$runs" -v b="$bare_median" -v s="$shown_median" -v x="$spawn_median" \
    -v fb="$first_bare" -v fs="$first_capture" -v bl="${bare[*]}" -v sl="${shown[*]}" '
    BEGIN {
        printf "Wayland capture, sway headless 1920x1080 (pixman), medians of %d runs\n", runs
        printf "  bare portal Screenshot call, answer received  %8.1f ms   (runs: %s; uncounted first: %s)\n", b, bl, fb
        printf "  capture command to overlay with the picture   %8.1f ms   (runs: %s; uncounted first: %s)\n", s, sl, fs
        printf "  ratio                                          %8.2f x\n", s / b
        printf "  of which starting xdotool for the click       ~%7.1f ms\n", x
    }'
e2e_log "done"
