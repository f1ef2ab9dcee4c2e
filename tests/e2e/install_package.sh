#!/bin/bash
# The Debian package: scripts/package.sh builds it from the source tree into a scratch
# folder, `dpkg -x` unpacks it into a scratch root, and its files and control fields are what
# a Debian 12 machine needs to install and start it. Takes a minute (a Release build).
#
#   install_package.sh SOURCE_FOLDER VERSION
# shellcheck source=tests/e2e/install_lib.sh
source "$(dirname "$0")/install_lib.sh"
install_standalone install_package
source_dir=${1:?source folder}
version=${2:?version}
for tool in dpkg dpkg-deb dpkg-shlibdeps file cpack; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (dpkg-dev, file, cmake)"
done

build=$INST_TMP/build
e2e_log "building the package (log: $build.log)"
if ! bash "$source_dir/scripts/package.sh" "$build" >"$build.log" 2>&1; then
    tail -n 40 "$build.log" | sed 's/^/  | /' >&2
    e2e_fatal "scripts/package.sh failed"
fi
deb=$(tail -n1 "$build.log")
arch=$(dpkg --print-architecture)
e2e_expect_eq "dapplewick_${version}_${arch}.deb" "$(basename "$deb")" "package file name"
[[ -f $deb ]] || e2e_fatal "no package at '$deb'"

# Exactly these files: nothing of the tests, the benchmarks or the build tools slips in.
root=$INST_TMP/root
dpkg -x "$deb" "$root" || e2e_fatal "dpkg -x failed"
expected="./usr/bin/dapplewick
./usr/share/applications/dapplewick.desktop
./usr/share/doc/dapplewick/readme.txt
./usr/share/icons/hicolor/16x16/apps/dapplewick.png
./usr/share/icons/hicolor/32x32/apps/dapplewick.png
./usr/share/icons/hicolor/48x48/apps/dapplewick.png
./usr/share/icons/hicolor/scalable/apps/dapplewick.svg
./usr/share/metainfo/io.github.dapplewick.metainfo.xml"
e2e_expect_eq "$expected" "$(cd "$root" && find . -type f -o -type l | LC_ALL=C sort)" "file list"
e2e_expect test -x "$root/usr/bin/dapplewick"
e2e_expect_eq "ELF 64-bit" "$(file -b "$root/usr/bin/dapplewick" | cut -c1-10)" "executable type"

field() { dpkg-deb -f "$deb" "$1"; }
e2e_expect_eq dapplewick "$(field Package)" "Package"
e2e_expect_eq "$version" "$(field Version)" "Version"
e2e_expect_eq graphics "$(field Section)" "Section"
e2e_expect_eq "$arch" "$(field Architecture)" "Architecture"
e2e_expect_eq fonts-ipafont "$(field Recommends)" "Recommends"
e2e_expect test -n "$(field Maintainer)"
e2e_expect test -n "$(field Description)"
depends=$(field Depends)
e2e_log "Depends: $depends"
# From dpkg-shlibdeps: the Qt libraries by their Debian package names.
e2e_expect grep -qE '(^|, )libqt6widgets6( |,|$)' <<<"$depends"
e2e_expect grep -qE '(^|, )libqt6gui6( |,|$)' <<<"$depends"
# A sanitizer build would drag in its runtime; the package is a plain Release build.
e2e_expect_eq "" "$(grep -oE 'lib(asan|ubsan)[0-9]*' <<<"$depends")" "no sanitizer runtime in Depends"

# apt can resolve it on this machine (simulated: nothing is installed).
# shellcheck disable=SC2317  # called through e2e_expect
simulate_install() { apt-get install --simulate -qq "$deb" >/dev/null; }
if command -v apt-get >/dev/null; then
    e2e_expect simulate_install
fi
e2e_done
