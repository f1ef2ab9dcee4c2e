#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --tests, testing) needs,
# and only those that are missing. Sourced by run.sh and test.sh.
set -euo pipefail

dapplewick_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-shm0-dev
    fonts-ipafont)
# Qt's own texts (dialog buttons, the colour dialog) in the user's language.
dapplewick_packages+=(qt6-translations-l10n)
dapplewick_test_packages=(xvfb xauth openbox xdotool xclip x11-utils x11-xserver-utils clang
    desktop-file-utils appstream dpkg-dev file)

dapplewick_install_missing() {
    local wanted=("$@") missing=() pkg
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
            return 1
        fi
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
