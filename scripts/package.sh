#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, makes a Release build without tests
# into build-package/ (or the folder given as the first argument) and runs CPack's DEB
# generator there. Prints the path of dapplewick_<version>_<arch>.deb on its last line.
# With --from, it packs a Release build made already (scripts/test.sh's build-release/, tests
# and all: they install nothing) into OUT_FOLDER, brought up to date but configured as it is.
#
#   scripts/package.sh [BUILD_FOLDER]
#   scripts/package.sh --from RELEASE_BUILD OUT_FOLDER
#   sudo apt-get install ./build-package/dapplewick_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
# dpkg-shlibdeps (dpkg-dev) works out the dependencies; CPack finds the executables with file.
dapplewick_install_missing "${dapplewick_packages[@]}" dpkg-dev file

# cache_value BUILD NAME: a variable of a build's CMake cache.
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

if [ "${1:-}" = --from ]; then
    build=${2:?release build folder}
    out=${3:?output folder}
    if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cache_value "$build" CMAKE_BUILD_TYPE)" != Release ] \
        || [ "$(cache_value "$build" DAPPLEWICK_SANITIZE)" != OFF ]; then
        echo "package.sh: $build is no Release build without sanitizers" >&2
        exit 1
    fi
    cmake --build "$build"
    mkdir -p "$out"
    rm -f "$out"/dapplewick_*.deb
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out"
else
    build=${1:-$root/build-package}
    out=$build
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAPPLEWICK_SANITIZE=OFF \
        -DDAPPLEWICK_BUILD_TESTS=OFF -DDAPPLEWICK_BUILD_BENCH=OFF
    cmake --build "$build"
    # An old package of another version would be mistaken for this one.
    rm -f "$build"/dapplewick_*.deb
    (cd "$build" && cpack -G DEB)
fi

debs=("$out"/dapplewick_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: expected one dapplewick_*.deb in $out" >&2
    exit 1
fi
echo "${debs[0]}"
