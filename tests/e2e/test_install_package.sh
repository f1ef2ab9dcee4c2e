#!/bin/bash
# The Debian package: scripts/package.sh packs it, `dpkg -x` unpacks it into a scratch root,
# and its files and control fields are what a Debian 12 machine needs to install and start
# it; lintian finds nothing to complain of and the manual pages render without a warning.
# The package is made from the Release build given (scripts/test.sh passes the one it made,
# in DAPPLEWICK_RELEASE_BUILD); without one, from a Release build of the source tree made
# into a scratch folder, which takes a minute.
#
#   test_install_package.sh SOURCE_FOLDER VERSION [RELEASE_BUILD]    (VERSION: the program's,
#                                                                without the Debian revision)
# shellcheck source=tests/e2e/lib/install_lib.sh
source "$(dirname "$0")/lib/install_lib.sh"
install_standalone install_package
source_dir=${1:?source folder}
version=${2:?version}
release_build=${3:-${DAPPLEWICK_RELEASE_BUILD:-}}
for tool in dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file cpack lintian man; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (dpkg-dev, file, cmake, lintian, man-db)"
done

build=$INST_TMP/build
if [[ -n $release_build ]]; then
    e2e_log "packing the Release build in $release_build (log: $build.log)"
    packing=(--from "$release_build" "$build")
else
    e2e_log "building the package (log: $build.log)"
    packing=("$build")
fi
if ! bash "$source_dir/scripts/package.sh" "${packing[@]}" >"$build.log" 2>&1; then
    tail -n 40 "$build.log" | sed 's/^/  | /' >&2
    e2e_fatal "scripts/package.sh failed"
fi
deb=$(tail -n1 "$build.log")
[[ -f $deb ]] || e2e_fatal "no package at '$deb'"
arch=$(dpkg --print-architecture)
field() { dpkg-deb -f "$deb" "$1"; }
# The program's version and the packaging's revision, as in dapplewick_1.0.1-1_amd64.deb.
package_version=$(field Version)
revision=${package_version#"$version"-}
e2e_expect_eq "$version-$revision" "$package_version" "Version"
e2e_expect_eq "dapplewick_${package_version}_${arch}.deb" "$(basename "$deb")" "package file name"

# Exactly these files: nothing of the tests, the benchmarks or the build tools slips in.
root=$INST_TMP/root
dpkg -x "$deb" "$root" || e2e_fatal "dpkg -x failed"
expected="./usr/bin/dapplewick
./usr/share/applications/dapplewick.desktop
./usr/share/doc/dapplewick/changelog.Debian.gz
./usr/share/doc/dapplewick/copyright
./usr/share/doc/dapplewick/readme.txt
./usr/share/icons/hicolor/16x16/apps/dapplewick.png
./usr/share/icons/hicolor/16x16@2/apps/dapplewick.png
./usr/share/icons/hicolor/32x32/apps/dapplewick.png
./usr/share/icons/hicolor/32x32@2/apps/dapplewick.png
./usr/share/icons/hicolor/48x48/apps/dapplewick.png
./usr/share/icons/hicolor/48x48@2/apps/dapplewick.png
./usr/share/icons/hicolor/scalable/apps/dapplewick.svg
./usr/share/lintian/overrides/dapplewick
./usr/share/man/ja/man1/dapplewick.1.gz
./usr/share/man/man1/dapplewick.1.gz
./usr/share/metainfo/io.github.dapplewick.metainfo.xml"
e2e_expect_eq "$expected" "$(cd "$root" && find . -type f -o -type l | LC_ALL=C sort)" "file list"
e2e_expect test -x "$root/usr/bin/dapplewick"
# The desktop entry starts the packaged executable by its full path (KWin grants its own
# screenshots to no bare name), and the desktop's validator takes it.
e2e_expect_eq /usr/bin/dapplewick "$(desktop_value "$root/usr/share/applications/dapplewick.desktop" Exec)" "Exec"
if command -v desktop-file-validate >/dev/null; then
    e2e_expect desktop-file-validate "$root/usr/share/applications/dapplewick.desktop"
fi
e2e_expect_eq "ELF 64-bit" "$(file -b "$root/usr/bin/dapplewick" | cut -c1-10)" "executable type"

e2e_expect_eq dapplewick "$(field Package)" "Package"
e2e_expect_eq graphics "$(field Section)" "Section"
e2e_expect_eq "$arch" "$(field Architecture)" "Architecture"
e2e_expect_eq "fonts-ipafont, qt6-translations-l10n" "$(field Recommends)" "Recommends"
e2e_expect test -n "$(field Maintainer)"
e2e_expect test -n "$(field Description)"
depends=$(field Depends)
e2e_log "Depends: $depends"
# From dpkg-shlibdeps: the Qt libraries by their Debian package names.
e2e_expect grep -qE '(^|, )libqt6widgets6( |,|$)' <<<"$depends"
e2e_expect grep -qE '(^|, )libqt6gui6( |,|$)' <<<"$depends"
# A sanitizer build would drag in its runtime; the package is a plain Release build.
e2e_expect_eq "" "$(grep -oE 'lib(asan|ubsan)[0-9]*' <<<"$depends")" "no sanitizer runtime in Depends"

# The changelog's latest entry is this package's version, and the copyright file carries
# LICENSE's permission notice word for word (indented, a blank line as " .").
doc=$root/usr/share/doc/dapplewick
gzip -dc "$doc/changelog.Debian.gz" >"$INST_TMP/changelog"
e2e_expect_eq "$package_version" "$(dpkg-parsechangelog -l "$INST_TMP/changelog" -S Version)" \
    "changelog version"
e2e_expect_eq "" "$(diff <(sed -n '/^Permission/,$p' "$source_dir/LICENSE") \
    <(sed -n 's/^ //p' "$doc/copyright" | sed 's/^\.$//'))" "copyright file against LICENSE"

# lintian finds no error and no warning (an information is fine). An override must say
# why in a comment right above it.
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1)
lintian_status=$?
printf '%s\n' "$lintian_out" | sed 's/^/  | /' >&2
e2e_expect_eq 0 "$lintian_status" "lintian exit status"
e2e_expect_eq "" "$(grep -E '^[EW]: ' <<<"$lintian_out")" "lintian errors and warnings"
e2e_expect_eq "" "$(awk '!/^#/ && NF && prev !~ /^#/ { print } { prev = $0 }' \
    "$root/usr/share/lintian/overrides/dapplewick")" "lintian overrides without a reason"

# Both manual pages render without a single groff warning, and the build filled in the
# version. The English page is plain ASCII, so a C locale renders it too. (--warnings=w is
# groff -ww, every warning; its "all" leaves some out.)
# shellcheck disable=SC2317  # called through e2e_expect
render_clean()
{
    local locale=$1 page=$2 out err
    err=$INST_TMP/man.err
    out=$(LC_ALL=$locale MANWIDTH=80 man --warnings=w -l "$page" 2>"$err") || return 1
    [[ ! -s $err ]] || { sed 's/^/  | /' "$err" >&2; return 1; }
    grep -q "Dapplewick $version" <<<"$out" && ! grep -qE '@[A-Z_]+@' <<<"$out"
}
man=$root/usr/share/man
e2e_expect render_clean C "$man/man1/dapplewick.1.gz"
e2e_expect render_clean C.UTF-8 "$man/man1/dapplewick.1.gz"
e2e_expect render_clean C.UTF-8 "$man/ja/man1/dapplewick.1.gz"

# apt can resolve it on this machine (simulated: nothing is installed).
# shellcheck disable=SC2317  # called through e2e_expect
simulate_install() { apt-get install --simulate -qq "$deb" >/dev/null; }
if command -v apt-get >/dev/null; then
    e2e_expect simulate_install
fi
e2e_done
