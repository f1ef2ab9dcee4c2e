#!/usr/bin/env bash
# Makes the cross toolchain for the Windows build from Debian's packages alone: installs MinGW-w64
# (posix threads) and Wine, fetches Debian's own source of Qt (the host's version) through a
# private apt configuration that leaves the machine's sources alone, applies Debian's security
# fixes and cross-builds Core, Gui, Widgets, Test and the windows platform plugin. The result is
# kept in a cache folder outside the clone, named after Qt's version and a digest of the build's
# options, so that later runs on the same machine reuse it. Prints the cross Qt's folder (with
# bin/qt-cmake) on its last line.
#
#   scripts/windows-toolchain.sh [-j JOBS]
#   DAPPLEWICK_QT_MINGW_CACHE=DIR   the cache folder (default ~/.cache/dapplewick)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"

jobs=$(($(nproc) < 8 ? $(nproc) : 8))
while [ $# -gt 0 ]; do
    case $1 in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    *) echo "windows-toolchain.sh: unknown argument: $1" >&2; exit 2 ;;
    esac
done

step() { echo "== windows toolchain: $* ($(date +%T))" >&2; }
fail() {
    echo "windows-toolchain.sh: $*" >&2
    exit 1
}

step "packages"
dapplewick_install_missing "${dapplewick_packages[@]}" "${dapplewick_windows_packages[@]}"
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres \
    wine moc rcc uic cmake ninja patch; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/lib/qt6/libexec/$tool" ] ||
        fail "$tool is missing after the install (see the list in scripts/setup.sh)"
done

# The host's Qt decides the version: the cross Qt must match its moc, rcc and uic.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) ||
    fail "qt6-base-dev is not installed"
qt_version=${host_version%%+*}
qt_version=${qt_version#*:}

toolchain_file=$root/cmake/mingw-w64-x86_64.cmake
configure_options=(-release -xplatform win32-g++ -qt-host-path /usr
    -nomake tests -nomake examples -no-dbus -no-opengl -no-feature-vulkan -no-icu -no-feature-sql
    -no-feature-network -no-feature-concurrent -no-feature-xml -no-feature-printsupport
    -no-feature-tabletevent -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre)
# Debian's fixes of upstream's CVEs; its other patches are about Debian's own packaging.
patch_pattern='cve-*'

digest=$( (
    printf '%s\n' "$qt_version" "${configure_options[@]}" "$patch_pattern"
    cat "$toolchain_file"
) | sha256sum | cut -c1-12)
cache=${DAPPLEWICK_QT_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dapplewick}
prefix=$cache/qt6-mingw-$qt_version-$digest
if [ -f "$prefix/.complete" ]; then
    step "reusing the cross Qt in $prefix"
    echo "$prefix"
    exit 0
fi

step "Qt $qt_version's source (Debian's qt6-base, through a private apt configuration)"
src_dir=$cache/source/qt6-base-$qt_version
mkdir -p "$src_dir"
shopt -s nullglob
origs=("$src_dir"/qt6-base_"$qt_version"*.orig.tar.*)
if [ ${#origs[@]} -eq 0 ]; then
    apt_dir=$cache/apt
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    # The machine's own mirrors, as source entries: its deb822 files, or the lines of the
    # classic sources.list.
    rm -f "$apt_dir"/sources.list.d/*
    for file in /etc/apt/sources.list.d/*.sources; do
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" \
            >"$apt_dir/sources.list.d/$(basename "$file")"
    done
    [ -n "$(cat "$apt_dir"/sources.list.d/* 2>/dev/null)" ] ||
        fail "no apt source in /etc/apt to take the mirrors from"
    apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o Debug::NoLocking=1
        -o APT::Sandbox::User=root)
    apt-get "${apt_options[@]}" -qq update || fail "apt-get update of the source entries failed"
    (cd "$src_dir" && apt-get "${apt_options[@]}" source --download-only "qt6-base=$host_version") ||
        fail "could not download the source of qt6-base $host_version"
    origs=("$src_dir"/qt6-base_"$qt_version"*.orig.tar.*)
    [ ${#origs[@]} -eq 1 ] || fail "no qt6-base_$qt_version*.orig.tar.* in $src_dir"
fi
debians=("$src_dir"/qt6-base_"${host_version#*:}".debian.tar.*)
[ ${#debians[@]} -eq 1 ] || fail "no qt6-base_${host_version#*:}.debian.tar.* in $src_dir"

work=$cache/work-$qt_version-$digest
rm -rf "$work"
mkdir -p "$work"
step "unpacking and patching"
tar -xf "${origs[0]}" -C "$work"
tar -xf "${debians[0]}" -C "$work"
tree=("$work"/qtbase-*)
[ ${#tree[@]} -eq 1 ] || fail "unexpected layout of ${origs[0]}"
patches=0
# shellcheck disable=SC2086 # the pattern is a glob on purpose
for p in "$work"/debian/patches/$patch_pattern; do
    [ -f "$p" ] || continue
    patch -d "${tree[0]}" -p1 --quiet --forward <"$p" || fail "patch $(basename "$p") did not apply"
    echo "   applied $(basename "$p")" >&2
    patches=$((patches + 1))
done
[ "$patches" -gt 0 ] || echo "   (no patch matched $patch_pattern)" >&2

step "configuring Qt (log: $work/configure.log)"
mkdir -p "$work/build" "$prefix/lib/cmake"
# Kept with the cross Qt, whose own toolchain file chains to it for every later program.
cp "$toolchain_file" "$prefix/lib/cmake/dapplewick-mingw-toolchain.cmake"
if ! (cd "$work/build" && "${tree[0]}/configure" -prefix "$prefix" "${configure_options[@]}" -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/dapplewick-mingw-toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work/configure.log" 2>&1; then
    tail -30 "$work/configure.log" >&2
    fail "Qt's configure failed; the whole log is $work/configure.log"
fi

# Ninja's progress line ([n/N]) every 100 steps, so that a long build shows it moves.
step "building Qt with $jobs jobs (about 3000 CPU-seconds; log: $work/build.log)"
if ! (cd "$work/build" && cmake --build . --parallel "$jobs") 2>&1 | tee "$work/build.log" |
    awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); if (n[1] % 100 == 0 || n[1] == n[2]) { print "   " $1; fflush() } }' >&2; then
    grep -B2 -A10 -m3 -E 'error|FAILED' "$work/build.log" >&2 || tail -30 "$work/build.log" >&2
    fail "Qt's build failed; the whole log is $work/build.log"
fi

step "installing into $prefix"
(cd "$work/build" && cmake --install .) >"$work/install.log" 2>&1 ||
    fail "Qt's install failed; see $work/install.log"
touch "$prefix/.complete"
rm -rf "$work"
step "done"
echo "$prefix"
