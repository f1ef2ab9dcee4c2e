# shellcheck shell=bash disable=SC2034  # E2E_ variables are read by the e2e library
# Wine for the Windows build's tests: a private prefix, quiet, without a desktop integration.

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=${DAPPLEWICK_WINEPREFIX:-${TMPDIR:-/tmp}/dapplewick-wineprefix-$(id -u)}

# A Linux path as Wine's Z: drive names it.
wine_path() {
    local path
    path=$(readlink -f "$1")
    printf 'Z:%s' "${path//\//\\}"
}

# Makes the prefix once (about 20 s); parallel tests wait for the first to finish it.
wine_prefix_ready() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.dapplewick-ready" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$WINEPREFIX/.dapplewick-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

# For the end-to-end scripts (after tests/e2e/lib/lib.sh) ------------------------------------------

# wine_e2e_prefix NAME: a prefix of the test's own, made once beside the shared one: one
# wineserver serves a prefix, and what a test sets in its registry is its own.
wine_e2e_prefix()
{
    export WINEPREFIX=$WINEPREFIX-$1
    wine_prefix_ready
    # A start under Wine takes seconds more than a native one.
    E2E_TIMEOUT=60
}

# wine_reg_set KEY NAME TYPE DATA: a value in the prefix's registry, for programs started
# after (the wineserver writes it through at once).
wine_reg_set()
{
    wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 || e2e_fatal "wine reg add $1 $2 failed"
}

# wine_e2e_package PACKAGE_FOLDER [FOLDER]: the whole unpacked package in a fresh folder
# (E2E_APPDIR, $E2E_TMP/app unless given), started through Wine from there by e2e_launch_app.
wine_e2e_package()
{
    E2E_APPDIR=${2:-$E2E_TMP/app}
    rm -rf -- "$E2E_APPDIR"
    cp -r -- "$1" "$E2E_APPDIR" || e2e_fatal "cannot copy $1"
    E2E_APP=$E2E_TMP/start.sh
    printf '#!/bin/sh\nexec wine ./dapplewick.exe\n' >"$E2E_APP"
    chmod +x "$E2E_APP"
}

# wine_japanese: this script and every Wine program it starts in a Japanese session. The
# machine may have no compiled ja_JP.UTF-8: one is made in the test's folder.
wine_japanese()
{
    command -v localedef >/dev/null || e2e_skip "localedef is not installed"
    mkdir -p "$E2E_TMP/locale"
    localedef -i ja_JP -f UTF-8 "$E2E_TMP/locale/ja_JP.UTF-8" >/dev/null 2>&1 ||
        [[ -d $E2E_TMP/locale/ja_JP.UTF-8 ]] || e2e_skip "no ja_JP locale can be made here"
    export LOCPATH=$E2E_TMP/locale
    # For the programs started from here: this shell's own C library reads no LOCPATH now.
    { export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8; } 2>/dev/null
}

# wine_frame_place: "X Y" of the main window's frame on the X screen.
wine_frame_place()
{
    local x y
    read -r x y _ _ < <(e2e_frame_geometry) || return 1
    echo "$x $y"
}
