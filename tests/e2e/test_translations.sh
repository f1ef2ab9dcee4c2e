#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# Qt's own texts follow the user's language: in a Japanese session the program has Qt's
# Japanese catalogue loaded (the file mapped into the process), in a German one the German,
# and with LANG=C none at all.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
e2e_init "$@"
[[ -f /usr/share/qt6/translations/qtbase_ja.qm ]] || e2e_skip "Qt's translations are not installed"
e2e_start_x

# mapped_catalogues: the Qt catalogues the running program has mapped, one name a line.
mapped_catalogues() { grep -o 'qt[a-z]*_[a-zA-Z_]*\.qm' "/proc/$E2E_PID/maps" | sort -u; }

# language, expected catalogues (blank for none)
rows=(
    "ja_JP.UTF-8|qtbase_ja.qm"
    "de_DE.UTF-8|qtbase_de.qm"
    "C|"
    "en_US.UTF-8|"
)
for row in "${rows[@]}"; do
    IFS='|' read -r language expected <<<"$row"
    E2E_APP_ENV=("LANG=$language" LC_ALL= LC_MESSAGES=)
    e2e_launch_app
    found=$(mapped_catalogues | grep -F -x -e "${expected:-none}" || true)
    e2e_expect_eq "$expected" "$found" "Qt catalogue with LANG=$language"
    if [[ -z $expected ]]; then
        e2e_expect_eq "" "$(mapped_catalogues)" "no Qt catalogue at all with LANG=$language"
    fi
    e2e_expect e2e_close_app 10
done
e2e_done
