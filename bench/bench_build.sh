# shellcheck shell=bash disable=SC2034  # BENCH_* are read by the scripts that source this
# Sourced by the benchmark scripts: the Release build (no sanitizers: a sanitizer build
# measures the sanitizer, not us) they measure.

# bench_options DEFAULT_RUNS ARG...: reads "--runs N" and "--build DIR" into BENCH_RUNS and
# BENCH_DIR (build-bench/ of the repository by default); anything else is a usage error.
bench_options()
{
    BENCH_RUNS=$1
    BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-bench
    shift
    while (($#)); do
        case $1 in
        --runs) BENCH_RUNS=$2; shift 2 ;;
        --build) BENCH_DIR=$2; shift 2 ;;
        *) echo "usage: $0 [--runs N] [--build DIR]" >&2; exit 2 ;;
        esac
    done
}

# bench_build DIR TARGET...: makes DIR a Release build of the repository when it is not one yet,
# builds the targets there and leaves DIR's absolute path in BENCH_BUILD.
bench_build()
{
    local repo dir=$1
    shift
    repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    mkdir -p "$dir"
    BENCH_BUILD=$(cd "$dir" && pwd)
    if [[ ! -f $BENCH_BUILD/CMakeCache.txt ]]; then
        cmake -S "$repo" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DDAPPLEWICK_SANITIZE=OFF >/dev/null
    fi
    cmake --build "$BENCH_BUILD" -j2 --target "$@" >/dev/null
}

# bench_setup DEFAULT_RUNS TARGET... -- ARG...: the options of ARG (see bench_options) and the
# Release build of TARGET..., leaving the runs in BENCH_RUNS and the build's path in BENCH_BUILD.
bench_setup()
{
    local runs=$1 targets=()
    shift
    while (($#)) && [[ $1 != -- ]]; do
        targets+=("$1")
        shift
    done
    (($#)) && shift
    bench_options "$runs" "$@"
    bench_build "$BENCH_DIR" "${targets[@]}"
}

# bench_median / bench_p95 ARG...: of the numbers given (the 95th percentile by the nearest rank).
bench_median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bench_p95() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { r = int(0.95 * NR + 0.999999); print v[r < 1 ? 1 : r] }'; }
