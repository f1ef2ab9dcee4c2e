# shellcheck shell=bash
# Sourced by the benchmark scripts: the Release build (no sanitizers: a sanitizer build
# measures the sanitizer, not us) they measure.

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
