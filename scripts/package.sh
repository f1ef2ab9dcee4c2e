#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, makes a Release build without tests
# into build-package/ (or the folder given as the first argument) and runs CPack's DEB
# generator there. Prints the path of dapplewick_<version>_<arch>.deb on its last line.
#
#   scripts/package.sh [BUILD_FOLDER]
#   sudo apt-get install ./build-package/dapplewick_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
# dpkg-shlibdeps (dpkg-dev) works out the dependencies; CPack finds the executables with file.
dapplewick_install_missing "${dapplewick_packages[@]}" dpkg-dev file

build=${1:-$root/build-package}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAPPLEWICK_SANITIZE=OFF \
    -DDAPPLEWICK_BUILD_TESTS=OFF -DDAPPLEWICK_BUILD_BENCH=OFF
cmake --build "$build"
# An old package of another version would be mistaken for this one.
rm -f "$build"/dapplewick_*.deb
(cd "$build" && cpack -G DEB)

debs=("$build"/dapplewick_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: expected one dapplewick_*.deb in $build" >&2
    exit 1
fi
echo "${debs[0]}"
