#!/usr/bin/env bash
# Installs what is missing, builds into build/ (the release preset) and starts Dapplewick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
dapplewick_install_missing "${dapplewick_packages[@]}"

cd "$root"
cmake --preset release
cmake --build --preset release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built $root/build/dapplewick, but there is no graphical display here (DISPLAY is not set)." >&2
    echo "Start it from a desktop session: $root/build/dapplewick" >&2
    exit 1
fi
exec "$root/build/dapplewick"
