# shellcheck shell=bash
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
