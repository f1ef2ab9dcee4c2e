# shellcheck shell=bash
# Recording checks without stopping at the first failure, for every end-to-end and install
# test. A test that starts the program defines e2e_dump_app_log (lib.sh), which a failure
# then shows.

E2E_NAME=${E2E_NAME:-$(basename "${0%.sh}")}
E2E_FAILURES=${E2E_FAILURES:-0}

e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }

e2e__dump_log_if_any() { ! declare -F e2e_dump_app_log >/dev/null || e2e_dump_app_log; }

e2e_skip()
{
    e2e_log "SKIP: $*"
    exit 77
}

e2e_fatal()
{
    e2e_log "FAIL: $*"
    e2e__dump_log_if_any
    exit 1
}

# e2e_expect_eq EXPECTED ACTUAL WHAT: records a failure but lets the test go on.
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

# e2e_expect COMMAND... : records a failure when COMMAND fails.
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

# e2e_done: the end of a test; exit 1 if any check failed.
e2e_done()
{
    if ((E2E_FAILURES > 0)); then
        e2e_log "$E2E_FAILURES check(s) failed"
        e2e__dump_log_if_any
        exit 1
    fi
    e2e_log "passed"
    exit 0
}

# e2e_coord_hex X Y: the hex text of the coordinate picture's pixel at (X, Y), as e2e_pixel
# coord-png and coord-root draw it: red x mod 256, green y mod 256, blue x / 256 in the low
# and y / 256 in the high nibble.
e2e_coord_hex()
{
    printf '#%02X%02X%02X\n' $(($1 & 255)) $(($2 & 255)) $(((($1 >> 8) & 15) | ((($2 >> 8) & 15) << 4)))
}

# --- waiting and stopping, bounded -----------------------------------------------------------

# e2e__wait_exit PID SECONDS: true once PID has gone.
e2e__wait_exit()
{
    local pid=$1 deadline=$((SECONDS + $2))
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
    return 0
}

# e2e_wait_for SECONDS COMMAND...: runs COMMAND until it succeeds; false after SECONDS.
e2e_wait_for()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
    return 0
}

# e2e_stop_pid PID: ends a process this test started: TERM, then KILL after 3 s.
e2e_stop_pid()
{
    [[ -n $1 ]] || return 0
    kill -TERM "$1" 2>/dev/null
    e2e__wait_exit "$1" 3 || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# e2e_wait_output WANT SECONDS COMMAND...: runs COMMAND until it prints WANT, for at most
# SECONDS; prints what it printed last (WANT once it came).
e2e_wait_output()
{
    local want=$1 deadline=$((SECONDS + $2)) seen
    shift 2
    while :; do
        seen=$("$@")
        [[ $seen == "$want" ]] && break
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    printf '%s\n' "$seen"
}

# e2e_remove_tmp DIR: removes a test's temporary folder, or keeps it (E2E_KEEP_TMP=1) and says
# where.
e2e_remove_tmp()
{
    [[ -n $1 && -d $1 ]] || return 0
    if [[ ${E2E_KEEP_TMP:-0} == 1 ]]; then
        e2e_log "kept $1"
    else
        rm -rf -- "$1"
    fi
}
