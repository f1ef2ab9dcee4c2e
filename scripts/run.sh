#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Dapplewick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
dapplewick_install_missing "${dapplewick_packages[@]}"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAPPLEWICK_BUILD_TESTS=OFF \
    -DDAPPLEWICK_BUILD_BENCH=OFF
cmake --build "$root/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built $root/build/dapplewick, but there is no graphical display here (DISPLAY is not set)." >&2
    echo "Start it from a desktop session: $root/build/dapplewick" >&2
    exit 1
fi
exec "$root/build/dapplewick"
