#!/bin/bash
# shellcheck disable=SC2119  # helpers take optional arguments of their own
# Wayland capture benchmark, on each headless desktop of the end-to-end tests in turn (sway,
# KWin, GNOME Shell; one output of 1920 x 1080, software rendering, the coordinate picture on
# the screen): the time of a bare call of the Screenshot portal (call sent to answer received,
# as e2e_wayland_probe sees it) beside the time from the program's capture command (the
# toolbar's pipette, clicked through XTEST) to its overlay holding the screen's picture and
# the readout. The latter is seen from outside the program: a second X client polls XWayland
# until a viewable window covers the root and reads the picture's colours back from it at two
# points and checks that the readout is drawn over it (the swatch no longer shows what the
# picture has there); the probe gives the click itself (XTEST) and starts the clock at the
# press. Per desktop: the median and 95th percentile of N runs of each,
# interleaved, after one run of each that is not counted (it starts the portal, its backends
# and the program's bus connection), and their ratio.
# On sway, where the program takes the screen itself (wlroots' screencopy), also: the command
# from the menu (編集, the capture item, from the item's Return to the overlay), and a bare
# copy of every output by e2e_wayland_probe (connection, buffers and pixels; the floor), each
# as a ratio to the bare portal call of the same round.
#
#   bench/run_wayland_bench.sh [--runs N] [--build DIR]
#
# DIR defaults to build-bench/ in the repository (made here when missing), a Release build
# without sanitizers. BENCH_DESKTOPS ("sway kwin gnome") chooses the desktops.
#
# On KWin the program measured is the Debian package made from that build, installed as it
# comes over /usr in a mount namespace of the benchmark's own (so KWin grants it its own
# screenshots), and beside the two a bare CaptureWorkspace of KWin's (the probe, granted by a
# desktop entry of its own): the floor under any pick there. The three run in turn, run by run.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_build.sh
source "$repo/bench/bench_build.sh"
bench_setup 21 dapplewick e2e_pixel e2e_wayland_probe e2e_wayland_rootshim -- "$@"
# KWin's part installs the package over /usr, for this run alone.
if [[ " ${BENCH_DESKTOPS:-sway kwin gnome} " == *" kwin "* && -z ${DAPPLEWICK_E2E_NAMESPACE:-} && $(id -u) == 0 ]] \
    && unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private env DAPPLEWICK_E2E_NAMESPACE=1 bash "$0" "$@"
fi
runs=$BENCH_RUNS build=$BENCH_BUILD

set +eu
# shellcheck source=tests/e2e/lib/wayland_lib.sh
source "$repo/tests/e2e/lib/wayland_lib.sh"


# Each measurement leaves its time in ms in MS; they run in this shell, so that a failure ends
# the benchmark.
MS=

# bare_call: one bare portal call, answer received; its file removed.
bare_call()
{
    local out uri
    out=$(wl_probe screenshot) || e2e_fatal "a bare portal call failed: $out"
    uri=$(awk '/^uri / { print $2 }' <<<"$out")
    [[ $uri == file://* ]] && rm -f -- "${uri#file://}"
    MS=$(awk '/^answer_ms / { print $2 }' <<<"$out")
}

# bare_copy: every output copied by the probe, as the program copies them.
bare_copy()
{
    local out
    out=$(wl_probe screencopy) || e2e_fatal "a bare screen copy failed: $out"
    MS=$(awk '/^copy_ms / { print $2 }' <<<"$out")
}

# Two points of the picture, away from the window (placed at the top right) and the pointer,
# and (readout) the swatch's middle, set by the first pick to a colour of the picture that
# the overlay's swatch does not show there.
PROBES=("5,5=$(e2e_coord_hex 5 5)" "1900,1000=$(e2e_coord_hex 1900 1000)")
readout=

# capture button|menu: from the click on the pipette (or the Return on the menu's item) to
# the overlay showing the picture and the readout; then Escape closes the overlay. The probe
# gives the click (or the key) itself through XTEST, as xdotool would (down, at once up), once
# it looks, and counts from the moment the press left for the server: no tool's start-up (a
# tenth of a second for xdotool to return) stands between the clock and the press.
capture()
{
    local out ox oy bx by before action=click looks=$WL_TMP/looks
    read -r ox oy < <(e2e_area_origin)
    if [[ $1 == button ]]; then
        read -r bx by < <(e2e_point PIPETTE)
        e2e_move $((ox + bx)) $((oy + by)) || e2e_fatal "the pointer did not reach the pipette"
    else
        e2e_activate || e2e_log "the main window did not get the keyboard focus"
        before=$(e2e_app_windows | wc -l)
        e2e_key alt+e
        e2e_wait_for 5 e2e__more_windows "$before" || e2e_fatal "no menu popup after alt+e"
        action=key:0xff0d
    fi
    wl_probe wait-overlay "$action" 10000 "${PROBES[@]}" ${readout:+"$readout"} >"$looks"
    out=$(cat "$looks")
    grep -q '^shown_ms ' <<<"$out" || e2e_fatal "the overlay never showed the screen's picture: $out"
    E2E_OVERLAY=$(awk '/^window / { print $2 }' <<<"$out")
    e2e_key Escape
    e2e_wait_for 5 e2e_overlay_gone || e2e_fatal "Escape did not close the overlay"
    MS=$(awk '/^shown_ms / { print $2 }' <<<"$out")
}

# capture_watched: as capture, for the desktops whose readout is not checked (KWin's, GNOME's).
# With BENCH_COMMAND=menu the command is 編集 → 画面上の色を取得 (Return on the open menu)
# instead of the toolbar's pipette.
capture_watched()
{
    local saved=$readout
    readout=
    capture "${BENCH_COMMAND:-button}"
    readout=$saved
}

# kwin_floor: one bare CaptureWorkspace, every byte read.
kwin_floor()
{
    local out
    out=$(wl_probe kwin-capture) || e2e_fatal "a bare CaptureWorkspace failed: $out"
    MS=$(awk '/^answer_ms / { print $2 }' <<<"$out")
}

# measure_kwin_installed: KWin with the installed package, the bare portal call and the bare
# CaptureWorkspace beside it, run by run; prints its lines of the table.
measure_kwin_installed()
(
    [[ -n ${DAPPLEWICK_E2E_NAMESPACE:-} ]] || e2e_fatal "KWin's part needs a mount namespace of its own (root)"
    wl_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel" "$build/tests/e2e/e2e_wayland_probe" \
        "$build/tests/e2e/libe2e_wayland_rootshim.so"
    # The probe's own grant, as the package's entry gives the program its.
    mkdir -p "$XDG_DATA_HOME/applications"
    printf '[Desktop Entry]\nType=Application\nName=Probe\nExec=%s\nNoDisplay=true\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n' \
        "$build/tests/e2e/e2e_wayland_probe" >"$XDG_DATA_HOME/applications/dapplewick-probe.desktop"
    wl_install_package "$repo" "$build"
    wl_start_desktop kwin
    mkdir -p "$HOME/Pictures"
    wl_launch_installed
    wl_place_app_top_right

    bare_call
    local first_bare=$MS
    kwin_floor
    local first_floor=$MS
    capture_watched
    local first_capture=$MS bare=() floor=() shown=() i
    for ((i = 0; i < runs; i++)); do
        bare_call
        bare+=("$MS")
        kwin_floor
        floor+=("$MS")
        capture_watched
        shown+=("$MS")
    done
    e2e_close_app 10 || e2e_log "the program did not end on close"
    bench_rows kwin "the installed package" portal "$first_bare" "${bare[*]}" floor "$first_floor" \
        "${floor[*]}" shown "$first_capture" "${shown[*]}" >"$results/kwin"
    umount /usr/bin /usr/share/applications 2>/dev/null || true
)

# bench_rows DESKTOP WHAT portal FIRST "RUNS" [floor FIRST "RUNS"] shown FIRST "RUNS": the
# table's lines of one desktop, each row's median and p95, and the ratios of the command's
# and the floor's to the bare portal call.
bench_rows()
{
    local desktop=$1 what=$2 kind first list label
    shift 2
    declare -A median p95
    while (($#)); do
        kind=$1 first=$2 list=$3
        shift 3
        # shellcheck disable=SC2086  # the runs, one word each
        median[$kind]=$(bench_median $list) p95[$kind]=$(bench_p95 $list)
        case $kind in
        portal) label="bare portal call" ;;
        floor) label="bare CaptureWorkspace" ;;
        shown) label="command to overlay ($what)" ;;
        esac
        awk -v d="$desktop" -v l="$label" -v m="${median[$kind]}" -v p="${p95[$kind]}" -v r="$list" -v f="$first" \
            'BEGIN { printf "%-6s %-40s median %7.1f ms  p95 %7.1f ms   (runs: %s; uncounted first: %s)\n", d, l, m, p, r, f }'
    done
    for kind in floor shown; do
        [[ -n ${median[$kind]:-} ]] || continue
        awk -v d="$desktop" -v k="$kind" -v sm="${median[$kind]}" -v sp="${p95[$kind]}" -v bm="${median[portal]}" -v bp="${p95[portal]}" \
            'BEGIN { printf "%-6s ratio of the %-27s median %7.2f x   p95 %7.2f x\n", d, (k == "floor" ? "bare CaptureWorkspace" : "command to overlay"), sm / bm, sp / bp }'
    done
}

# measure DESKTOP: one desktop, started, measured and stopped; prints its lines of the table.
measure()
(
    wl_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel" "$build/tests/e2e/e2e_wayland_probe" \
        "$build/tests/e2e/libe2e_wayland_rootshim.so"
    wl_start_desktop "$1"
    case $1 in
    sway) wl_start_bus portal ;;
    kwin) mkdir -p "$HOME/Pictures" ;;
    gnome) wl_gnome_permission yes ;;
    esac
    wl_launch_app
    wl_place_app_top_right
    # The first pick takes a colour of the picture, so that the frozen swatch shows it and the
    # overlay's own (its default face, or the colour under the pointer) does not.
    local sx sy ox oy
    read -r sx sy < <(e2e_point SWATCH)
    read -r ox oy < <(e2e_area_origin)
    e2e_capture_command button
    e2e_wait_for 10 e2e_find_overlay || e2e_fatal "no overlay for the first pick"
    wl_click_overlay 5 5 1
    e2e_wait_clipboard "$(e2e_coord_hex 5 5)" 5 >/dev/null || e2e_fatal "the first pick took nothing"
    readout="$((ox + sx)),$((oy + sy))!=$(e2e_coord_hex 5 5)"

    # What each round measures, in this order: name, command.
    local kinds=("bare portal call" "command to overlay") commands=(bare_call "capture button")
    [[ $1 != sway ]] || kinds+=("menu to overlay" "bare screencopy") commands+=("capture menu" bare_copy)
    local k i first=() all=()
    for ((k = 0; k < ${#kinds[@]}; k++)); do
        ${commands[k]}
        first[k]=$MS
    done
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < ${#kinds[@]}; k++)); do
            ${commands[k]}
            all[k]+="$MS "
        done
    done
    e2e_close_app 10 || e2e_log "the program did not end on close"
    local bm bp m p
    # shellcheck disable=SC2086  # the runs, one word each
    bm=$(bench_median ${all[0]}) bp=$(bench_p95 ${all[0]})
    for ((k = 0; k < ${#kinds[@]}; k++)); do
        # shellcheck disable=SC2086  # the runs, one word each
        m=$(bench_median ${all[k]}) p=$(bench_p95 ${all[k]})
        awk -v d="$1" -v n="${kinds[k]}" -v m="$m" -v p="$p" -v bm="$bm" -v bp="$bp" -v l="${all[k]}" -v f="${first[k]}" -v k="$k" '
            BEGIN {
                printf "%-6s %-19s median %7.1f ms  p95 %7.1f ms", d, n, m, p
                if (k > 0)
                    printf "   ratio median %5.2f x  p95 %5.2f x", m / bm, p / bp
                printf "   (runs: %s; uncounted first: %s)\n", l, f
            }'
    done >"$results/$1"
)

results=$(mktemp -d "${TMPDIR:-/tmp}/dapplewick-wl-bench.XXXXXX")
for desktop in ${BENCH_DESKTOPS:-sway kwin gnome}; do
    case $desktop in
    kwin) measure_kwin_installed ;;
    *) measure "$desktop" ;;
    esac || echo "$desktop: not measured (see above)" >"$results/$desktop"
done
echo "Wayland capture, headless 1920x1080 (software rendering), $runs runs each"
for desktop in ${BENCH_DESKTOPS:-sway kwin gnome}; do
    cat "$results/$desktop"
done
rm -rf -- "$results"
