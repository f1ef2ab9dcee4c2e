# shellcheck shell=bash
# Helpers for the installation tests: install the build into a prefix, read a desktop entry,
# and record checks without stopping at the first failure. Sourced after lib.sh (whose
# checks it uses) or on its own with install_standalone, which brings the checks alone.

# install_standalone NAME: a temporary folder in INST_TMP, removed at exit, and the check
# helpers for a test that needs no X server.
install_standalone()
{
    E2E_NAME=$1
    E2E_FAILURES=0
    INST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-install.XXXXXX") || exit 1
    # shellcheck disable=SC2064  # the folder is fixed now
    trap "chmod -R u+w '$INST_TMP' 2>/dev/null; rm -rf -- '$INST_TMP'" EXIT
    # shellcheck source=tests/e2e/lib/checks.sh
    source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
}

# install_into BUILD PREFIX: `cmake --install` of a finished build; its output goes to
# PREFIX.log and is shown only when it fails.
install_into()
{
    local build=$1 prefix=$2
    [[ -f $build/cmake_install.cmake ]] || e2e_fatal "no build in '$build'"
    if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
        sed 's/^/  | /' "$prefix.log" >&2
        e2e_fatal "cmake --install into $prefix failed"
    fi
}

# desktop_value FILE KEY: the value of KEY in the [Desktop Entry] group.
desktop_value()
{
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}
