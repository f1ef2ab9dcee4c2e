# shellcheck shell=bash source-path=SCRIPTDIR disable=SC2034  # $package is the test's
# The opening of every end-to-end test of the Windows build, sourced by it first thing: the e2e
# library, the lifetime helpers and Wine's, a skip where Wine is missing, the test's arguments
# (the package's executable, the pixel helper) taken, and the package's folder in $package.
# shellcheck source=../e2e/lib/lib.sh
source "$(dirname "$0")/../e2e/lib/lib.sh"
# shellcheck source=../e2e/lib/lifetime_lib.sh
source "$(dirname "$0")/../e2e/lib/lifetime_lib.sh"
# shellcheck source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
command -v wine >/dev/null || e2e_skip "Wine is not installed"
package=$(cd "$(dirname "${1:-.}")" && pwd)
e2e_init "$@"
