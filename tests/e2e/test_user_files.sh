#!/bin/bash
# shellcheck source-path=SCRIPTDIR disable=SC2119  # helpers take optional arguments of their own
# What the program may do to the files beside its settings, under a real X server: it removes
# only the leftovers of its own killed saves and its own stale lock; a person's files of any
# name, and anything under the lock's name that is no lock of its own, are left as they are,
# and the save goes ahead at once even when a hurried logout kills it a second after SIGTERM.
# A copy still saving on a slow disk is waited for, so the copy closed last keeps its
# settings. A file in a folder that cannot be written is written in place; an installed
# program keeps its settings in the user's folder; a folder whose name is Latin-1 or
# Shift-JIS bytes keeps its file beside the program.
# shellcheck source=lib/lib.sh
source "$(dirname "$0")/lib/lib.sh"
# shellcheck source=lib/lifetime_lib.sh
source "$(dirname "$0")/lib/lifetime_lib.sh"
e2e_init "$@"
e2e_start_x

settings=$'[Color]\nRed=10\nGreen=20\nBlue=30\n'
lock() { echo "$E2E_APPDIR/Dapplewick.ini.lock"; }
config_ini() { echo "$XDG_CONFIG_HOME/dapplewick/Dapplewick.ini"; }

# names FOLDER: what the folder holds, sorted, on one line.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | xargs; }
# expect_only_settings WHAT: the program's folder holds the program and its settings file alone.
expect_only_settings()
{
    e2e_expect_eq "$(printf '%s\n' "$(basename "$E2E_EXE")" Dapplewick.ini | LC_ALL=C sort | xargs)" \
        "$(names "$E2E_APPDIR")" "$1: nothing else beside the settings file"
}
# fingerprint PATH...: type, inode, owner, mode and content of each, to tell "left alone".
fingerprint()
{
    local path
    for path; do
        stat -c '%n %F %i %u:%g %a' -- "$path"
        [[ -f $path && ! -L $path ]] && md5sum <"$path"
    done
}
# shellcheck disable=SC2317  # called through e2e_wait_for
own_leftovers() { find "$E2E_APPDIR" -maxdepth 1 -name 'Dapplewick.ini.dapplewick-save.*' | grep -q .; }

# start_and_change: starts the copy on $settings (or what its folder holds) and moves red one
# step down, the change a save must keep.
start_and_change()
{
    e2e_launch_app
    e2e_click_area "${RED_LEFT[@]}"
    e2e_wait_area_pixel "${BG_LEFT[@]}" "${1:-9 20 30}" 5 >/dev/null
}

# run_as_nobody: the copy in E2E_APPDIR runs as nobody from now on, with a home and runtime
# folder of its own and a way into the temporary folder.
run_as_nobody()
{
    chmod 755 "$E2E_TMP"
    chown -R 65534:65534 "$HOME" "$XDG_RUNTIME_DIR"
    local runner=$E2E_TMP/run-as-nobody
    printf '#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- "%s"\n' \
        "$E2E_APPDIR/$(basename "$E2E_EXE")" >"$runner"
    chmod 755 "$runner"
    E2E_APP=$runner
}

# end_hurried: SIGTERM, then SIGKILL one second later, as a hurried logout does. The exit
# status is 0 when the program ended by itself within that second.
end_hurried()
{
    local i
    kill -TERM "$E2E_PID"
    for ((i = 0; i < 20; ++i)); do
        kill -0 "$E2E_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$E2E_PID" 2>/dev/null
    e2e_wait_app_exit 5 "SIGTERM, then SIGKILL a second later"
}

# slow_saves PID SECONDS: every rename of the program takes SECONDS from now on, as on a slow
# disk or share; its save then holds the lock and its temporary file that long.
slow_saves()
{
    TRACER_PID=
    e2e_spawn strace -qq -o /dev/null -e trace=rename,renameat,renameat2 \
        -e "inject=rename,renameat,renameat2:delay_enter=$(($2 * 1000000))" -p "$1"
    TRACER_PID=$E2E_SPAWNED_PID
    e2e_wait_for 5 e2e_traced "$1"
}
can_slow=
e2e_can_trace && can_slow=1
[[ -n $can_slow ]] || e2e_log "SKIP (slow saves): strace cannot attach to a process here"

# leave_killed_save: a run whose save is killed while it holds the lock: its lock and its
# temporary file stay behind, held by nobody.
leave_killed_save()
{
    e2e_launch_app
    slow_saves "$E2E_PID" 60 || e2e_fatal "strace did not attach"
    e2e__x "$E2E_PIXEL" close "$E2E_WID" >/dev/null
    e2e_wait_for 20 test -f "$(lock)" || e2e_fatal "no lock while the save was under way"
    e2e_wait_for 20 own_leftovers || e2e_fatal "no temporary file while the save was under way"
    kill -KILL "$E2E_PID"
    # The program is gone; its tracer lets go of it only when it ends too.
    kill -TERM "$TRACER_PID"
    e2e_wait_app_exit 5 "SIGKILL"
}

# --- a person's files beside the settings file, here and where a link points ---------------

user_names=(Dapplewick.ini.backup Dapplewick.ini.BACKUP Dapplewick.ini.latest Dapplewick.ini.golden
    Dapplewick.ini.broken Dapplewick.ini.before Dapplewick.ini.AbCdEf
    Dapplewick.ini.dapplewick-save.0123456789ABCDEF)
for where in beside "where a link points"; do
    e2e_prepare_app
    folder=$E2E_APPDIR
    if [[ $where != beside ]]; then
        folder=$E2E_TMP/elsewhere
        rm -rf -- "$folder"
        mkdir -p "$folder"
        ln -s "$folder/Dapplewick.ini" "$(lt_settings)"
    fi
    printf '%s' "$settings" >"$folder/Dapplewick.ini"
    kept=()
    for name in "${user_names[@]}"; do
        echo mine >"$folder/$name"
        kept+=("$folder/$name")
    done
    if ((EUID == 0)); then
        echo "someone else's" >"$folder/Dapplewick.ini.others"
        chown 65534:65534 "$folder/Dapplewick.ini.others"
        chmod 444 "$folder/Dapplewick.ini.others"
        kept+=("$folder/Dapplewick.ini.others")
    fi
    before=$(fingerprint "${kept[@]}")
    # Nothing changed, then a changed run: neither touches them.
    e2e_launch_app
    e2e_wait_area_pixel "${BG_LEFT[@]}" "10 20 30" 5 >/dev/null
    kill -TERM "$E2E_PID"
    e2e_expect e2e_wait_app_exit 10 "SIGTERM"
    start_and_change
    e2e_expect e2e_close_app 10
    e2e_expect_eq "$before" "$(fingerprint "${kept[@]}")" "$where: a person's files left as they were"
    e2e_expect_eq 9 "$(lt_ini_value "$folder/Dapplewick.ini" Color Red)" "$where: saved"
done

# --- a killed save's leftovers are removed by the next save; a dead holder is not waited for --

if [[ -n $can_slow ]]; then
    e2e_prepare_app
    printf '%s' "$settings" >"$(lt_settings)"
    leave_killed_save
    e2e_expect own_leftovers
    start_and_change
    end_hurried
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "after a killed save: ended within the second"
    e2e_expect_eq 9 "$(lt_ini_value "$(lt_settings)" Color Red)" "after a killed save: saved"
    expect_only_settings "after a killed save: its lock and temporary file removed"
fi

# --- what is no lock of ours: left alone, and the save goes ahead at once -------------------

# make_foreign_lock KIND: puts it under the lock's name; false when this machine cannot.
make_foreign_lock()
{
    case $1 in
    "a file of the user's")
        echo mine >"$(lock)"
        touch -d '1 hour ago' "$(lock)" ;;
    "a folder") mkdir "$(lock)" ;;
    "a dangling link") ln -s "$E2E_APPDIR/missing" "$(lock)" ;;
    "another host's lock")
        [[ -n $can_slow ]] || return 1
        leave_killed_save
        sed -i 's/^host=.*/host=elsewhere.invalid/' "$(lock)" ;;
    "another user's lock")
        [[ -n $can_slow ]] && ((EUID == 0)) || return 1
        leave_killed_save
        chown 65534:65534 "$(lock)" ;;
    "an immutable lock")
        [[ -n $can_slow ]] && command -v chattr >/dev/null || return 1
        leave_killed_save
        chattr +i "$(lock)" 2>/dev/null ;;
    esac
}
for kind in "a file of the user's" "a folder" "a dangling link" "another host's lock" \
    "another user's lock" "an immutable lock"; do
    e2e_prepare_app
    printf '%s' "$settings" >"$(lt_settings)"
    if ! make_foreign_lock "$kind"; then
        e2e_log "SKIP ($kind): cannot make one here (needs strace, root or the immutable flag)"
        chattr -i "$(lock)" 2>/dev/null
        continue
    fi
    before=$(fingerprint "$(lock)")
    start_and_change
    end_hurried
    chattr -i "$(lock)" 2>/dev/null
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "$kind: ended within the second"
    e2e_expect_eq 9 "$(lt_ini_value "$(lt_settings)" Color Red)" "$kind: saved"
    e2e_expect_eq "$before" "$(fingerprint "$(lock)")" "$kind: left as it was"
done

# --- two copies: the one closed last wins, though the first is still saving ----------------

if [[ -n $can_slow ]]; then
    e2e_prepare_app
    printf '%s' "$settings" >"$(lt_settings)"
    # The first copy: red 9. Leaks are not looked for under the tracer, which the leak
    # check cannot work beside.
    E2E_APP_ENV=(ASAN_OPTIONS=detect_leaks=0)
    start_and_change
    E2E_APP_ENV=()
    first_pid=$E2E_PID first_wid=$E2E_WID
    e2e_launch_app # the second copy: green 19
    e2e_click_area "${GREEN_LEFT[@]}"
    e2e_wait_area_pixel "${BG_LEFT[@]}" "10 19 30" 5 >/dev/null
    slow_saves "$first_pid" 6 || e2e_fatal "strace did not attach"
    e2e__x "$E2E_PIXEL" close "$first_wid" >/dev/null
    e2e_expect e2e_wait_for 20 test -f "$(lock)"
    e2e_expect e2e_close_app 40
    e2e_expect e2e__wait_exit "$first_pid" 40
    wait "$first_pid" 2>/dev/null
    e2e_expect_eq "10 19" \
        "$(lt_ini_value "$(lt_settings)" Color Red) $(lt_ini_value "$(lt_settings)" Color Green)" \
        "two copies: the settings of the one closed last, whole"
    expect_only_settings "two copies"
fi

# --- folders whose names are no UTF-8 -------------------------------------------------------

# A stand-in for xdg-open, first on PATH, that writes down what it was asked to open.
opened=$E2E_TMP/opened.txt
mkdir -p "$E2E_TMP/fakebin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$opened" >"$E2E_TMP/fakebin/xdg-open"
chmod 755 "$E2E_TMP/fakebin/xdg-open"
export PATH=$E2E_TMP/fakebin:$PATH

for name in $'caf\xe9' $'\x93\xfa\x96\x7b\x8c\xea'; do
    e2e_prepare_app
    folder=$E2E_TMP/$name
    rm -rf -- "$folder" "$XDG_CONFIG_HOME/dapplewick"
    mv -- "$E2E_APPDIR" "$folder"
    E2E_APPDIR=$folder E2E_APP=$folder/$(basename "$E2E_APP")
    printf '%s' "$settings" >"$(lt_settings)"
    what="folder $(printf '%q' "$name")"
    echo "the readme beside it" >"$folder/readme.txt"
    start_and_change
    # ﾍﾙﾌﾟ(&H) -> ReadMeを表示(&R): the opener gets a name it can open.
    : >"$opened"
    lt_menu alt+h r
    e2e_wait_for 5 test -s "$opened"
    e2e_expect_eq "the readme beside it" "$(cat -- "$(sed -n '1s|^file://||p' "$opened")")" \
        "$what: the readme handed to the opener"
    e2e_expect e2e_close_app 10
    e2e_expect_eq 9 "$(lt_ini_value "$(lt_settings)" Color Red)" "$what: the file beside the program read and written"
    e2e_expect test ! -e "$(config_ini)"
done

# --- an installed copy, run by root: settings in the user's folder, none in the prefix -----

bindir=${E2E_INSTALL_BINDIR:-}
if [[ -z $bindir || ! -d $bindir ]] || ! unshare --mount true 2>/dev/null; then
    e2e_log "SKIP (installed copy): no install folder known, or no mount namespace here"
else
    e2e_prepare_app
    rm -rf -- "$XDG_CONFIG_HOME/dapplewick"
    # In a mount namespace of the program's own, a fresh folder stands at the install folder,
    # so nothing of the machine's is touched, even if the program did write there.
    staged=$E2E_TMP/staged-bin
    rm -rf -- "$staged"
    mkdir -p "$staged"
    cp -- "$E2E_EXE" "$staged/"
    runner=$E2E_TMP/run-installed
    # shellcheck disable=SC2016  # the runner's own $0, $1, $2
    printf '#!/bin/sh\nexec unshare --mount --propagation private sh -c '\''mount --bind "$0" "$1" && exec "$1/$2"'\'' "%s" "%s" "%s"\n' \
        "$staged" "$bindir" "$(basename "$E2E_EXE")" >"$runner"
    chmod 755 "$runner"
    E2E_APP=$runner
    start_and_change "254 255 255"
    e2e_expect e2e_close_app 10
    e2e_expect_eq "$(basename "$E2E_EXE")" "$(names "$staged")" "installed copy: nothing written beside it"
    e2e_expect_eq 254 "$(lt_ini_value "$(config_ini)" Color Red)" "installed copy: saved in the user's folder"
fi

# --- a writable file in a folder that cannot be written: written in place ------------------

# in_place_case HOW: the folder's owner may not write it, or (as root) the program runs as
# nobody beside a file of nobody's in a folder of root's.
for how in "read-only folder" "folder of another user's"; do
    e2e_prepare_app
    printf '%s' "$settings" >"$(lt_settings)"
    chmod 640 "$(lt_settings)"
    if [[ $how == "read-only folder" ]]; then
        chmod 555 "$E2E_APPDIR"
    else
        if ((EUID != 0)) || ! command -v setpriv >/dev/null; then
            e2e_log "SKIP ($how): needs root and setpriv"
            continue
        fi
        chown 65534:65534 "$(lt_settings)"
        run_as_nobody
    fi
    before=$(stat -c '%i %u:%g %a' "$(lt_settings)")
    start_and_change
    e2e_expect e2e_close_app 10
    chmod 755 "$E2E_APPDIR"
    e2e_expect_eq 9 "$(lt_ini_value "$(lt_settings)" Color Red)" "$how: saved"
    e2e_expect_eq "$before" "$(stat -c '%i %u:%g %a' "$(lt_settings)")" "$how: the same file, owner, group and mode"
    expect_only_settings "$how"
done

# --- a link in a folder that everyone may write (sticky, as /tmp) --------------------------

# A portable copy in such a folder; Dapplewick.ini beside it is a link to a file of root's, or
# to a name in root's folder. Another user's link is neither read nor written through, as the
# kernel's protected_symlinks would have it; the running user's own link, and the folder
# owner's, are followed. Each row: what the link is | the folder's owner | the link's owner |
# where it points (root's file, a missing name, or another user's link to root's file) |
# followed or refused.
PLANTED=(
    "another user's link|0|65534|file|refused"
    "another user's link to a missing name|0|65534|missing|refused"
    "the user's own link, then another user's|0|0|chain|refused"
    "the user's own link|0|0|file|followed"
    "the folder owner's link|65534|65534|file|followed"
)
((EUID == 0)) || { e2e_log "SKIP (links in a shared folder): needs root to own links of others"; PLANTED=(); }
roots=$E2E_TMP/roots
for row in "${PLANTED[@]}"; do
    IFS='|' read -r what folder_owner link_owner points expect <<<"$row"
    e2e_copy_app "$E2E_TMP/shared" "$E2E_EXE"
    chown "$folder_owner" "$E2E_APPDIR"
    chmod 1777 "$E2E_APPDIR"
    rm -rf -- "$roots"
    mkdir -m 700 "$roots"
    printf '%s' "$settings" >"$roots/Dapplewick.ini"
    link=$(lt_settings)
    case $points in
    file) ln -s "$roots/Dapplewick.ini" "$link" ;;
    missing) ln -s "$roots/new.ini" "$link" ;;
    chain)
        ln -s "$roots/Dapplewick.ini" "$E2E_APPDIR/planted"
        chown -h 65534:65534 "$E2E_APPDIR/planted"
        ln -s "$E2E_APPDIR/planted" "$link" ;;
    esac
    chown -h "$link_owner:$link_owner" "$link"
    before=$(fingerprint "$roots"/* "$link")
    : >"$E2E_APPLOG"
    if [[ $expect == refused ]]; then
        # Not read either: the colour is the default one.
        start_and_change "254 255 255"
    else
        start_and_change
    fi
    e2e_expect e2e_close_app 10
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "$what: exit status"
    said=$(grep -c "^dapplewick: the settings were not saved to $link: " "$E2E_APPLOG")
    if [[ $expect == refused ]]; then
        e2e_expect_eq "$before" "$(fingerprint "$roots"/* "$link")" "$what: root's folder and the link left as they were"
        e2e_expect_eq 1 "$said" "$what: said so"
    else
        e2e_expect_eq 9 "$(lt_ini_value "$roots/Dapplewick.ini" Color Red)" "$what: saved through it"
        e2e_expect_eq 0 "$said" "$what: nothing said"
    fi
    want=("$(basename "$E2E_EXE")" Dapplewick.ini)
    [[ $points != chain ]] || want+=(planted)
    e2e_expect_eq "$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | xargs)" "$(names "$E2E_APPDIR")" \
        "$what: nothing new in the shared folder"
done

# --- a full disk: the file stays whole, the old one or the new one --------------------------

# The settings file lives on a small file system that is full, reached through a link of the
# user's own beside the program; its folder takes new files (replaced), or not (written in
# place: root beside a read-only folder, or nobody in a folder of root's). Each row: how |
# the file's size, so that the save's longer text needs a page the disk no longer has |
# whether the system refuses to reserve room at all (a preload), so that the save finds out
# by writing.
FULL_DISK=(
    "replace|4000|"
    "read-only folder|4000|"
    "read-only folder|12200|"
    "read-only folder|4000|no fallocate"
    "folder of another user's|4000|"
)
full=$E2E_TMP/full
unmount_full() { ! mountpoint -q "$full" || umount -l "$full"; }
# shellcheck disable=SC2317  # called by the trap
cleanup_full() { local status=$?; unmount_full; (exit "$status"); e2e_cleanup; }
trap cleanup_full EXIT
mkdir -p "$full"
if ! mount -t tmpfs -o size=64k,mode=755 tmpfs "$full" 2>/dev/null; then
    e2e_log "SKIP (full disk): cannot mount a tmpfs here (needs root)"
    FULL_DISK=()
fi
# user_file SIZE: the user's own file, SIZE bytes, its notes and its own last line around the
# program's keys.
user_file()
{
    local head=$'; kept by hand\n'$settings last=$'; END OF MY SETTINGS\n' dots
    local left=$(($1 - ${#head} - ${#last}))
    printf -v dots '%*s' 64 ''
    dots=${dots// /.}
    printf '%s' "$head"
    for ((; left > 66; left -= 64)); do printf ';%s\n' "${dots:0:62}"; done
    ((left < 2)) || printf ';%s\n' "${dots:0:left - 2}"
    ((left != 1)) || printf '\n'
    printf '%s' "$last"
}
# user_lines FILE: the lines that are the user's own, not the program's keys and sections.
user_lines() { grep -v -e '^\[' -e '=' "$1"; }
for row in "${FULL_DISK[@]}"; do
    IFS='|' read -r how size refusal <<<"$row"
    what="full disk, $how, $size bytes${refusal:+, $refusal}"
    e2e_prepare_app
    E2E_APP_ENV=()
    if [[ -n $refusal ]]; then
        if [[ ! -f ${E2E_NO_FALLOCATE:-} ]]; then
            e2e_log "SKIP ($what): no preload given (E2E_NO_FALLOCATE)"
            continue
        fi
        # Preloaded before the sanitizers' runtime, which would otherwise refuse to start.
        E2E_APP_ENV=("LD_PRELOAD=$E2E_NO_FALLOCATE"
            "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
    fi
    if [[ $how == "folder of another user's" ]]; then
        if ((EUID != 0)) || ! command -v setpriv >/dev/null; then
            e2e_log "SKIP ($what): needs root and setpriv"
            continue
        fi
        run_as_nobody
    fi
    find "$full" -mindepth 1 -delete
    chmod 755 "$full"
    user_file "$size" >"$full/Dapplewick.ini"
    [[ $how == "folder of another user's" ]] && chown 65534:65534 "$full/Dapplewick.ini"
    ln -s "$full/Dapplewick.ini" "$(lt_settings)"
    cp -- "$full/Dapplewick.ini" "$E2E_TMP/old.ini"
    # Every page the disk has left goes to a file of its own.
    cat /dev/zero >"$full/filler" 2>/dev/null
    [[ $how == "read-only folder" ]] && chmod 555 "$full"
    : >"$E2E_APPLOG"
    start_and_change
    e2e_expect e2e_close_app 10
    e2e_expect_eq 0 "$E2E_EXIT_STATUS" "$what: exit status"
    e2e_expect cmp "$E2E_TMP/old.ini" "$full/Dapplewick.ini"
    e2e_expect_eq 1 "$(grep -c "^dapplewick: the settings were not saved to $full/Dapplewick.ini" "$E2E_APPLOG")" \
        "$what: said so"
    e2e_expect_eq "Dapplewick.ini filler" "$(names "$full")" "$what: nothing else left on the disk"
    # With room again the same save goes through, whole.
    rm -f -- "$full/filler"
    start_and_change
    e2e_expect e2e_close_app 10
    e2e_expect_eq "9 16777215" \
        "$(lt_ini_value "$full/Dapplewick.ini" Color Red) $(lt_ini_value "$full/Dapplewick.ini" Record PicRecord10)" \
        "$what, with room: saved, to the file's last key"
    e2e_expect_eq "$(user_lines "$E2E_TMP/old.ini" | md5sum)" "$(user_lines "$full/Dapplewick.ini" | md5sum)" \
        "$what, with room: the user's lines kept"
done
E2E_APP_ENV=()
unmount_full

e2e_done
