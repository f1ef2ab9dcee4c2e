#!/usr/bin/env bash
# Runs one Windows test executable under Wine, as ctest's emulator for the Windows build:
#
#   run_test.sh [--dlls FOLDER]... PROGRAM.exe [ARGUMENT...]
#
# Each FOLDER (the cross Qt's bin, MinGW's runtime) is searched for the program's DLLs.
# Wine hands no QT_* variable of the Linux environment to the program, so the ones ctest set
# are set again inside Wine's own shell. A QtTest program's results go to a file (its console
# output does not reliably come through Wine), which is printed afterwards; the program's exit
# code is the test's. Each run has the Wine prefix DAPPLEWICK_WINEPREFIX (made on first use).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/wine/wine_lib.sh
. "$here/wine_lib.sh"

dlls=()
while [ "${1:-}" = --dlls ]; do
    dlls+=("$(wine_path "$2")")
    shift 2
done
if [ ${#dlls[@]} -gt 0 ]; then
    WINEPATH=$(IFS=';' && echo "${dlls[*]}")
    export WINEPATH
fi
program=$1
shift
wine_prefix_ready

results=$(mktemp "${TMPDIR:-/tmp}/dapplewick-wine-test.XXXXXX")
trap 'rm -f "$results"' EXIT
command_line="$(wine_path "$program")"
for argument in "$@"; do
    command_line+=" $argument"
done
command_line+=" -o $(wine_path "$results"),txt"

# Qt's offscreen platform on Windows finds fonts only in a folder it is given: the Japanese
# font the build installs, which draws the Latin letters too.
fonts=/usr/share/fonts/opentype/ipafont-gothic
if [ -z "${QT_QPA_FONTDIR:-}" ] && [ -d "$fonts" ]; then
    QT_QPA_FONTDIR=$(wine_path "$fonts")
fi

settings=""
for name in QT_QPA_PLATFORM QT_FONT_DPI QT_SCALE_FACTOR QT_QPA_FONTDIR; do
    if [ -n "${!name:-}" ]; then
        settings+="set $name=${!name}&& "
    fi
done

status=0
wine cmd /c "${settings}${command_line}" </dev/null >/dev/null 2>"$results.stderr" || status=$?
cat "$results"
if [ "$status" -ne 0 ]; then
    grep -v -e '^[0-9a-f]*:fixme:' "$results.stderr" | tail -20 >&2 || true
fi
rm -f "$results.stderr"
exit "$status"
