#!/bin/bash
# `cmake --install` into a temporary prefix lays out what a desktop needs, and the desktop's
# own validators accept the desktop entry and the AppStream entry. Installs nothing itself;
# skips (77) when desktop-file-validate or appstreamcli is missing.
#
#   test_install_files.sh BUILD_FOLDER VERSION
# shellcheck source=tests/e2e/lib/install_lib.sh
source "$(dirname "$0")/lib/install_lib.sh"
install_standalone install_files
build=${1:?build folder}
version=${2:?version}
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (desktop-file-utils, appstream)"
done

prefix=$INST_TMP/prefix
install_into "$build" "$prefix"
desktop=$prefix/share/applications/dapplewick.desktop
metainfo=$prefix/share/metainfo/io.github.dapplewick.metainfo.xml
readme=$prefix/share/doc/dapplewick/readme.txt

e2e_expect test -x "$prefix/bin/dapplewick"
e2e_expect test -s "$readme"
# The manual pages and the copyright file come with every installation; the Debian changelog
# and the lintian overrides only with the package (test_install_package.sh).
for file in man/man1/dapplewick.1.gz man/ja/man1/dapplewick.1.gz doc/dapplewick/copyright; do
    e2e_expect test -s "$prefix/share/$file"
done
e2e_expect test ! -e "$prefix/share/doc/dapplewick/changelog.Debian.gz"
e2e_expect test ! -e "$prefix/share/lintian"
e2e_expect test -s "$prefix/share/icons/hicolor/scalable/apps/dapplewick.svg"
# Each drawn size, and twice it in the folders of screens at a scale of 2.
for folder in 16x16:16 32x32:32 48x48:48 16x16@2:32 32x32@2:64 48x48@2:96; do
    size=${folder#*:} folder=${folder%:*}
    png=$prefix/share/icons/hicolor/$folder/apps/dapplewick.png
    e2e_expect test -s "$png" || continue
    # A PNG of the wrong size in a size folder is what the build tool exists to prevent.
    if command -v file >/dev/null; then
        e2e_expect_eq "PNG image data, $size x $size" "$(file -b "$png" | cut -d, -f1-2)" \
            "$folder icon"
    fi
done

# The validators, with their messages in the log either way.
e2e_expect desktop-file-validate "$desktop"
e2e_expect appstreamcli validate --no-net --pedantic "$metainfo"
# The tree check also finds the launchable's desktop entry and the icon in the prefix.
e2e_expect appstreamcli validate-tree --no-net "$prefix"

# The entry launches what was installed, by its full path (KWin matches the running executable
# to no bare name), under the icon name the window uses, and a task bar matches the window's
# class (WM_CLASS "dapplewick", "dapplewick") to it.
e2e_expect_eq "$prefix/bin/dapplewick" "$(desktop_value "$desktop" Exec)" "Exec"
e2e_expect_eq dapplewick "$(desktop_value "$desktop" Icon)" "Icon"
e2e_expect_eq false "$(desktop_value "$desktop" Terminal)" "Terminal"
e2e_expect_eq "Graphics;" "$(desktop_value "$desktop" Categories)" "Categories"
e2e_expect_eq dapplewick "$(desktop_value "$desktop" StartupWMClass)" "StartupWMClass"
e2e_expect_eq ソメトリ "$(desktop_value "$desktop" 'Name[ja]')" "Japanese name"
for key in Name GenericName Comment 'GenericName[ja]' 'Comment[ja]'; do
    e2e_expect test -n "$(desktop_value "$desktop" "$key")"
done

# The AppStream entry names the installed desktop entry and this build's version.
e2e_expect grep -q '<launchable type="desktop-id">dapplewick.desktop</launchable>' "$metainfo"
e2e_expect grep -q "<release version=\"$version\"" "$metainfo"
# Its address, and the README's two pictures (the window first) served from under it.
homepage=$(sed -n 's|.*<url type="homepage">\(https://[^<]*\)</url>.*|\1|p' "$metainfo")
e2e_expect test -n "$homepage"
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
e2e_expect_eq "$(printf '%s\n' screenshot.png pick.png)" \
    "$(sed -n 's|.*<image type="source">https://.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")" \
    "the AppStream entry's pictures"
for picture in screenshot.png pick.png; do
    e2e_expect test -s "$docs/$picture"
done
e2e_done
