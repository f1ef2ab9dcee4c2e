#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --tests, testing) needs,
# and only those that are missing. Sourced by run.sh and test.sh.
set -euo pipefail

dapplewick_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev
    libxcb-xfixes0-dev libxcb-damage0-dev libxcb-xinput-dev
    libdeflate-dev fonts-ipafont)
# Qt's own texts (dialog buttons, the colour dialog) in the user's language.
dapplewick_packages+=(qt6-translations-l10n)
# The pick on wlroots desktops asks the compositor itself: libwayland-client and
# wayland-scanner, and xdg-output's description.
dapplewick_packages+=(libwayland-dev wayland-protocols)
dapplewick_test_packages=(xvfb xauth openbox xdotool xclip x11-utils x11-xserver-utils clang
    desktop-file-utils appstream dpkg-dev file)
# The checks of the source: formatting and shell scripts.
dapplewick_test_packages+=(clang-format shellcheck)
# The settings file's end-to-end test: strace makes a save as slow as on a slow disk.
dapplewick_test_packages+=(strace)
# The pick under a compositing manager, and the capture benchmark's keys and clicks (XTest).
dapplewick_test_packages+=(xcompmgr libxcb-xtest0-dev)
# The package test: lintian on the .deb, and man (with groff) rendering its manual pages.
dapplewick_test_packages+=(lintian man-db groff-base)
# The pick on Wayland: a headless sway with XWayland, the Screenshot portal (the wlr backend
# with grim and pipewire, the gtk one for Access), and Qt's wayland plugin, so that the program
# meets the platform a Wayland desktop offers it.
dapplewick_test_packages+=(sway swaybg xwayland grim pipewire dbus-daemon xdg-desktop-portal
    xdg-desktop-portal-wlr xdg-desktop-portal-gtk qt6-wayland)
# The window as a screen reader reads it: the accessibility bus and Python's bindings of its
# client library.
dapplewick_test_packages+=(at-spi2-core dbus-bin python3-gi gir1.2-atspi-2.0)
# And Orca itself, whose debug log holds what it would say (no sound is needed for that).
dapplewick_test_packages+=(orca)
# D-Bus's X11 autolaunch (dbus-launch), which a start without a session bus must never set off.
dapplewick_test_packages+=(dbus-x11)
# The same on KDE Plasma's KWin (its portal backend needs Plasma's QML modules and Qt 5's
# wayland plugin) and on GNOME Shell with its portal backend.
dapplewick_test_packages+=(kwin-wayland xdg-desktop-portal-kde plasma-workspace qml-module-org-kde-kirigami2
    qml-module-qtquick-controls2 qml-module-qtquick-layouts qtwayland5 gnome-shell xdg-desktop-portal-gnome)
# The end-to-end helper reads the pointer's shape through XFixes.
dapplewick_test_packages+=(libxcb-xfixes0-dev)
# The capture benchmark: the X resources that many picks leave behind.
dapplewick_test_packages+=(xrestop)
# The Windows build: MinGW-w64 with posix threads, Qt's host tools for the cross Qt, patch for
# Debian's fixes to Qt's source, and Wine (with a Japanese font, without which a Qt program
# showing Japanese never opens its window under Wine) for its tests.
dapplewick_windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix qt6-base-dev-tools
    patch xz-utils)
dapplewick_windows_packages+=(wine64 wine fonts-ipafont)
# The Japanese session under Wine: the locale's sources, for localedef.
dapplewick_windows_packages+=(locales)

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
