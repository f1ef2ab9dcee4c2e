#!/bin/bash
# shellcheck disable=SC2001,SC2016,SC2119,SC2317  # sed reads clearer; the runners' $ are
# theirs; helpers take optional arguments; the EXIT trap calls restore_and_clean
# The installed program under a real X server: started from a prefix it cannot write, it keeps
# its settings in $XDG_CONFIG_HOME/dapplewick/Dapplewick.ini, reads them back at the next
# start, and its ReadMe command hands the installed readme.txt to the desktop's opener; a copy
# installed into a prefix it may write keeps them there too.
#
#   test_install_e2e.sh BUILD_FOLDER PROGRAM PIXEL_HELPER
# shellcheck source=tests/e2e/lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=tests/e2e/lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
# shellcheck source=tests/e2e/lib/install_lib.sh
source "$(dirname "$0")/lib/install_lib.sh"
build=${1:?build folder}
shift
e2e_init "$@"

prefix=$E2E_TMP/prefix
install_into "$build" "$prefix"
prefix=$(realpath "$prefix")
# The prefix is made read-only; give write access back before lib.sh removes the folder.
restore_and_clean()
{
    local status=$?
    chmod -R u+w "$prefix" 2>/dev/null
    (exit "$status")
    e2e_cleanup
}
trap restore_and_clean EXIT

# A stand-in for xdg-open, first on PATH, that writes down what it was asked to open.
opened=$E2E_TMP/opened.txt
mkdir -p "$E2E_TMP/fakebin"
cat >"$E2E_TMP/fakebin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
EOS
chmod 755 "$E2E_TMP/fakebin/xdg-open"
export PATH=$E2E_TMP/fakebin:$PATH

# Not writable by the program. For a normal user the permission bits do it; root writes
# through them, so for root the prefix is bind-mounted read-only in a mount namespace of the
# program's own, or failing that the program runs as the unprivileged user nobody.
chmod -R a-w "$prefix"
runner=$E2E_TMP/run-installed
readonly_mode=
write_runner()
{
    case $1 in
    plain)
        printf '#!/bin/sh\nexec "$@"\n' >"$runner" ;;
    mount)
        printf '#!/bin/sh\nexec unshare --mount --propagation private sh -c '\''mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"'\'' "%s" "$@"\n' \
            "$prefix" >"$runner" ;;
    nobody)
        printf '#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"\n' >"$runner" ;;
    esac
    chmod 755 "$runner"
}
# probe_readonly: the runner's program can neither create nor replace a file in bin/.
probe_readonly() { ! sh "$runner" sh -c 'touch "$1/bin/Dapplewick.ini"' sh "$prefix" 2>/dev/null; }
# INSTALL_READONLY=mount|nobody|none forces one way, to try each of them by hand.
forced=${INSTALL_READONLY:-}
if [[ $(id -u) -ne 0 && -z $forced ]]; then
    write_runner plain
    probe_readonly && readonly_mode=plain
elif [[ $forced != none ]]; then
    [[ $forced == nobody ]] || write_runner mount
    if [[ $forced != nobody ]] && probe_readonly; then
        readonly_mode=mount
    elif [[ $forced != mount ]] && command -v setpriv >/dev/null; then
        # nobody needs its own home and runtime folder, and a way into the temporary folder.
        chmod 755 "$E2E_TMP"
        chown -R 65534:65534 "$HOME" "$XDG_RUNTIME_DIR"
        : >"$opened"
        chown 65534:65534 "$opened"
        write_runner nobody
        probe_readonly && readonly_mode=nobody
    fi
fi
if [[ -n $readonly_mode ]]; then
    e2e_log "prefix made read-only ($readonly_mode)"
else
    e2e_log "SKIP (one check): as root without a mount namespace or setpriv, the prefix cannot be made read-only here; the settings may stay beside the executable"
    write_runner plain
fi
rm -f "$prefix/bin/Dapplewick.ini"
# lib.sh starts "$E2E_APP" in "$E2E_APPDIR".
E2E_APPDIR=$prefix/bin
E2E_APP=$E2E_TMP/start-installed
printf '#!/bin/sh\nexec "%s" "%s"\n' "$runner" "$prefix/bin/dapplewick" >"$E2E_APP"
chmod 755 "$E2E_APP"

e2e_start_x
e2e_launch_app

# The desktop entry's StartupWMClass is what a task bar matches the window with.
wm_class=$(e2e__x xprop -id "$E2E_WID" WM_CLASS | sed -n 's/.*= *//p')
e2e_expect_eq '"dapplewick", "dapplewick"' "$wm_class" "WM_CLASS"
e2e_expect_eq "$(desktop_value "$prefix/share/applications/dapplewick.desktop" StartupWMClass)" \
    "$(sed 's/.*, "\(.*\)"/\1/' <<<"$wm_class")" "StartupWMClass matches the window's class"

# Two steps of the green scroll bar's left arrow: white becomes 255 253 255.
e2e_expect_eq "255 255 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "255 255 255" 5)" "first start: white"
e2e_click_area "${GREEN_LEFT[@]}"
e2e_click_area "${GREEN_LEFT[@]}"
e2e_expect_eq "255 253 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "255 253 255" 3)" "after two arrow steps"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after the first run"

config_ini=$XDG_CONFIG_HOME/dapplewick/Dapplewick.ini
if [[ -n $readonly_mode ]]; then
    e2e_expect test -f "$config_ini"
    e2e_expect test ! -e "$prefix/bin/Dapplewick.ini"
    e2e_expect grep -qx 'Green=253' "$config_ini"
fi

# The next start reads the colour back.
e2e_launch_app
e2e_expect_eq "255 253 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "255 253 255" 5)" "second start: colour read back"

# ﾍﾙﾌﾟ(&H) -> ReadMeを表示(&R): no readme beside the installed executable, so the one in
# share/doc goes to the opener.
lt_menu alt+h r
e2e_wait_for 5 test -s "$opened"
e2e_expect_eq "file://$prefix/share/doc/dapplewick/readme.txt" "$(head -n1 "$opened" 2>/dev/null)" \
    "document handed to xdg-open"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status after the second run"

# Installed into a prefix of one's own that the program may write (`--prefix ~/.local`): laid
# out as installed, it keeps its settings in the user's folder all the same, not in bin/.
own=$E2E_TMP/own-prefix
install_into "$build" "$own"
own=$(realpath "$own")
E2E_APPDIR=$own/bin
E2E_APP=$own/bin/dapplewick
e2e_launch_app
e2e_expect_eq "255 253 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "255 253 255" 5)" \
    "own prefix: the user's settings read"
e2e_click_area "${GREEN_LEFT[@]}"
e2e_expect_eq "255 252 255" "$(e2e_wait_area_pixel "${BG_LEFT[@]}" "255 252 255" 3)" \
    "own prefix: after an arrow step"
e2e_expect e2e_close_app 10
e2e_expect_eq 0 "$E2E_EXIT_STATUS" "exit status of the copy in its own prefix"
e2e_expect grep -qx 'Green=252' "$config_ini"
e2e_expect test ! -e "$own/bin/Dapplewick.ini"
e2e_done
