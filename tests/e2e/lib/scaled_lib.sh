# shellcheck shell=bash disable=SC2119  # e2e_start_x takes an optional argument
# The start of the tests at several scale factors: an X server of 1600 x 900 at 144 dpi whose
# programs keep Qt's high-DPI scaling, so that each run picks its scale through Xft.dpi
# (e2e_set_layout_dpi), with the lifetime helpers beside lib.sh's.
#
#   source "$(dirname "$0")/lib/scaled_lib.sh" "$@"   # $1, $2 as for e2e_init
E2E_SCREEN=1600x900x24
E2E_DPI=144
E2E_QT_SCALING=1
# shellcheck source=tests/e2e/lib/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/lib/lifetime_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x
