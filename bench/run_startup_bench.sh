#!/bin/bash
# shellcheck disable=SC2119  # helpers take optional arguments of their own
# Start-up benchmark: time from starting the program to its main window mapped and painted under
# Xvfb + openbox, beside a minimal Qt main window with the same kinds of parts, measured
# alternately in one run. Reports medians, the ratio and peak memory (VmHWM) of both.
#
#   bench/run_startup_bench.sh [--runs N] [--build DIR]
#
# DIR defaults to build-bench/ in the repository (made here when missing), configured as a Release build without
# sanitizers (a sanitizer build measures the sanitizer, not us).
# Target: dapplewick within 1.3 x the minimal window's time and 8 MiB of its peak memory.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_build.sh
source "$repo/bench/bench_build.sh"
bench_setup 20 dapplewick minimal_window startup_probe e2e_pixel -- "$@"
runs=$BENCH_RUNS build=$BENCH_BUILD

set +eu
# shellcheck source=tests/e2e/lib/lib.sh
source "$repo/tests/e2e/lib/lib.sh"
e2e_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel"
e2e_start_x

# Each program in a folder of its own, so no settings file is ever found: every run is a first
# start, white.
mkdir -p "$E2E_TMP/a" "$E2E_TMP/b"
cp "$build/dapplewick" "$E2E_TMP/a/"
cp "$build/bench/minimal_window" "$E2E_TMP/b/"
probe=$build/bench/startup_probe
# A background point of both windows: 8 px from the left, 85 px above the bottom edge.
measure()
{
    local dir=$1 exe=$2
    rm -f "$dir"/*.ini
    (cd "$dir" && "$probe" 8 85 255 255 255 -- "./$exe")
}

declare -a appPaint minPaint appMap minMap appMem minMem
measure "$E2E_TMP/a" dapplewick >/dev/null || e2e_fatal "dapplewick did not start"
measure "$E2E_TMP/b" minimal_window >/dev/null || e2e_fatal "minimal_window did not start"
for ((i = 0; i < runs; i++)); do
    # Alternate which one goes first, so neither always gets the warmer machine.
    for which in $( ((i % 2)) && echo "b a" || echo "a b"); do
        if [[ $which == a ]]; then
            read -r m p h < <(measure "$E2E_TMP/a" dapplewick) || e2e_fatal "dapplewick run $i failed"
            appMap+=("$m") appPaint+=("$p") appMem+=("$h")
        else
            read -r m p h < <(measure "$E2E_TMP/b" minimal_window) || e2e_fatal "minimal run $i failed"
            minMap+=("$m") minPaint+=("$p") minMem+=("$h")
        fi
    done
done

aP=$(bench_median "${appPaint[@]}") mP=$(bench_median "${minPaint[@]}")
aM=$(bench_median "${appMap[@]}") mM=$(bench_median "${minMap[@]}")
aH=$(bench_median "${appMem[@]}") mH=$(bench_median "${minMem[@]}")
awk -v runs="$runs" -v aP="$aP" -v mP="$mP" -v aM="$aM" -v mM="$mM" -v aH="$aH" -v mH="$mH" 'BEGIN {
    ratio = aP / mP; dmem = (aH - mH) / 1024
    printf "start-up under Xvfb + openbox, %d runs each, alternating, medians\n", runs
    printf "  %-15s mapped %7.1f ms  painted %7.1f ms  VmHWM %7.1f MiB\n", "dapplewick", aM, aP, aH / 1024
    printf "  %-15s mapped %7.1f ms  painted %7.1f ms  VmHWM %7.1f MiB\n", "minimal_window", mM, mP, mH / 1024
    printf "  ratio (painted) %.2f x (target <= 1.30)   memory %+.1f MiB (target <= 8)\n", ratio, dmem
    exit (ratio <= 1.3 && dmem <= 8) ? 0 : 3
}'
