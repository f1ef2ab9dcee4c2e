#!/usr/bin/env bash
# The Windows version, made and tested on Linux: the cross toolchain (scripts/windows-toolchain.sh,
# built once and cached), a Release build with warnings as errors in build-windows/ (or the
# folder given), the zip a user unpacks and runs, and the tests under Wine (the unit and widget
# tests on offscreen, the end-to-end test on Xvfb with openbox). Arguments after the folder go
# to ctest. Prints the zip's path on its last line.
#
#   scripts/windows-build.sh [BUILD_FOLDER [CTEST_ARGUMENT...]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-windows}
[ $# -eq 0 ] || shift

step() { echo "== windows build: $* ($(date +%T))" >&2; }

qt=$("$root/scripts/windows-toolchain.sh" | tail -n1)
[ -x "$qt/bin/qt-cmake" ] || {
    echo "windows-build.sh: no cross Qt at '$qt'" >&2
    exit 1
}

step "configuring with $qt"
"$qt/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDAPPLEWICK_WERROR=ON -DDAPPLEWICK_BUILD_BENCH=OFF >/dev/null
step "building"
cmake --build "$build"
step "packing"
cmake --build "$build" --target dapplewick_windows_zip

step "tests under Wine"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
zips=("$build"/package/dapplewick-*-windows-x64.zip)
echo "${zips[0]}"
