# shellcheck shell=bash disable=SC2317  # the check helpers are defined inside a function
# Helpers for the installation tests: install the build into a prefix, read a desktop entry,
# and record checks without stopping at the first failure. Sourced after lib.sh (whose
# e2e_log, e2e_expect and e2e_done it reuses) or on its own with install_standalone.

# install_standalone NAME: a temporary folder in INST_TMP, removed at exit, and the check
# helpers for a test that needs no X server.
install_standalone()
{
    E2E_NAME=$1
    E2E_FAILURES=0
    INST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-install.XXXXXX") || exit 1
    # shellcheck disable=SC2064  # the folder is fixed now
    trap "chmod -R u+w '$INST_TMP' 2>/dev/null; rm -rf -- '$INST_TMP'" EXIT
    e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }
    e2e_skip() { e2e_log "SKIP: $*"; exit 77; }
    e2e_fatal() { e2e_log "FAIL: $*"; exit 1; }
    e2e_expect_eq()
    {
        if [[ $1 == "$2" ]]; then
            e2e_log "ok: $3 ($2)"
            return 0
        fi
        ((++E2E_FAILURES))
        e2e_log "FAIL: $3: expected '$1', got '$2'"
        return 1
    }
    e2e_expect()
    {
        if "$@"; then
            e2e_log "ok: $*"
            return 0
        fi
        ((++E2E_FAILURES))
        e2e_log "FAIL: $*"
        return 1
    }
    e2e_done()
    {
        if ((E2E_FAILURES > 0)); then
            e2e_log "$E2E_FAILURES check(s) failed"
            exit 1
        fi
        e2e_log "passed"
        exit 0
    }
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
