#!/bin/bash
# shellcheck disable=SC2119  # helpers take optional arguments of their own
# Wayland capture benchmark, on each headless desktop of the end-to-end tests in turn (sway,
# KWin, GNOME Shell; one output of 1920 x 1080, software rendering, the coordinate picture on
# the screen): the time of a bare call of the Screenshot portal (call sent to answer received,
# as e2e_wayland_probe sees it) beside the time from the program's capture command (the
# toolbar's pipette, clicked through XTEST) to its overlay holding the screen's picture and
# the readout. The latter is seen from outside the program: a second X client polls XWayland
# until a viewable window covers the root and reads the picture's colours back from it at two
# points. Per desktop: the median and 95th percentile of N runs of each, after one run of
# each that is not counted (it starts the portal, its backends and the program's bus
# connection), and their ratio.
#
#   bench/run_wayland_bench.sh [--runs N] [--build DIR]
#
# DIR defaults to build-bench/ in the repository (made here when missing), a Release build
# without sanitizers. BENCH_DESKTOPS ("sway kwin gnome") chooses the desktops.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_build.sh
source "$repo/bench/bench_build.sh"
bench_setup 9 dapplewick e2e_pixel e2e_wayland_probe e2e_wayland_rootshim -- "$@"
runs=$BENCH_RUNS build=$BENCH_BUILD

set +eu
# shellcheck source=tests/e2e/wayland_lib.sh
source "$repo/tests/e2e/wayland_lib.sh"


# Each measurement leaves its time in ms in MS; they run in this shell, so that a failure ends
# the benchmark.
MS=

# bare_call: one bare portal call, answer received; its file removed.
bare_call()
{
    local out uri
    out=$(wl_probe screenshot) || e2e_fatal "a bare portal call failed: $out"
    uri=$(awk '/^uri / { print $2 }' <<<"$out")
    [[ $uri == file://* ]] && rm -f -- "${uri#file://}"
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

# measure DESKTOP: one desktop, started, measured and stopped; prints its lines of the table.
measure()
(
    wl_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel" "$build/tests/e2e/e2e_wayland_probe" \
        "$build/tests/e2e/libe2e_wayland_rootshim.so"
    wl_start_desktop "$1"
    case $1 in
    sway) wl_start_bus portal ;;
    kwin) mkdir -p "$HOME/Pictures" ;;
    gnome) wl_gnome_permission yes ;;
    esac
    wl_launch_app
    wl_place_app_top_right

    bare_call
    local first_bare=$MS
    capture
    local first_capture=$MS bare=() shown=() i
    for ((i = 0; i < runs; i++)); do
        bare_call
        bare+=("$MS")
        capture
        shown+=("$MS")
    done
    e2e_close_app 10 || e2e_log "the program did not end on close"
    awk -v d="$1" -v bm="$(bench_median "${bare[@]}")" -v bp="$(bench_p95 "${bare[@]}")" \
        -v sm="$(bench_median "${shown[@]}")" -v sp="$(bench_p95 "${shown[@]}")" \
        -v fb="$first_bare" -v fs="$first_capture" -v bl="${bare[*]}" -v sl="${shown[*]}" '
        BEGIN {
            printf "%-6s bare portal call    median %7.1f ms  p95 %7.1f ms   (runs: %s; uncounted first: %s)\n", d, bm, bp, bl, fb
            printf "%-6s command to overlay  median %7.1f ms  p95 %7.1f ms   (runs: %s; uncounted first: %s)\n", d, sm, sp, sl, fs
            printf "%-6s ratio               median %7.2f x   p95 %7.2f x\n", d, sm / bm, sp / bp
        }' >"$results/$1"
)

results=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-wl-bench.XXXXXX")
for desktop in ${BENCH_DESKTOPS:-sway kwin gnome}; do
    measure "$desktop" || echo "$desktop: not measured (see above)" >"$results/$desktop"
done
echo "Wayland capture, headless 1920x1080 (software rendering), $runs runs each"
for desktop in ${BENCH_DESKTOPS:-sway kwin gnome}; do
    cat "$results/$desktop"
done
rm -rf -- "$results"
