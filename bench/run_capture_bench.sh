#!/bin/bash
# Capture benchmark: for each Xvfb screen (with openbox, as the program meets it, and a
# compositing manager with --compositor), what a person sees of a pick, read from outside the
# program: from the key that starts it (Return on the menu's command, or a click on the
# toolbar's pipette button with --route toolbar) until the frozen picture and the readout are
# on the screen, median and 95th percentile, as a ratio to one frame copied into fresh memory
# (mmap + memcpy) in the same run, beside the bare X requests that freeze and show a frame;
# the first and second pick of a fresh session apart; the program's round trips and requests
# per pick and per pointer move; the X server's peak memory in a pick and growth over many;
# how long the program, the server and the reader waited for a core during a pick.
# The screen is read again whenever the X server reports drawing over the places read
# (--reader poll: every 50 us instead, which keeps the single-threaded server busy beside the
# program); --samples prints each pick beside its yardsticks.
#
#   bench/run_capture_bench.sh [--sessions N] [--picks N] [--moves N] [--leak-picks N]
#       [--route menu|toolbar] [--reader damage|poll] [--samples] [--compositor] [--baseline EXE] [--build DIR] [SIZE ...]
#
# SIZE is WxH (one monitor), WxH:N (the screen split into N monitors side by side through
# xrandr --setmonitor), either with @DPI for Qt's scaling at that dpi (1920x1080@144 is 1.5).
# Defaults: 1920x1080 3840x2160 3840x1080:2 7680x4320. The picks counted are those after the
# first two of each session: sessions x picks of them. --baseline EXE (another build of the
# program, say main's) is measured in the same run, its sessions taken in turn with ours.
# DIR defaults to build-bench/ in the repository (made here when missing), a Release build
# without sanitizers. Targets: 1080p <= 1.0 x fresh copy, two monitors <= 0.8, 4K <= 0.5,
# 8K <= 1.1; the first pick <= 1.3 at 1080p; p95 <= 1.5 x the median; <= 12 round trips.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
sessions=7
picks=4
moves=100
leakPicks=60
route=menu
reader=damage
samples=no
compositor=0
baseline=
build=$repo/build-bench
sizes=()
while (($#)); do
    case $1 in
    --sessions) sessions=$2; shift 2 ;;
    --picks) picks=$2; shift 2 ;;
    --moves) moves=$2; shift 2 ;;
    --leak-picks) leakPicks=$2; shift 2 ;;
    --route) route=$2; shift 2 ;;
    --reader) reader=$2; shift 2 ;;
    --samples) samples=yes; shift ;;
    --compositor) compositor=1; shift ;;
    --baseline) baseline=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --build) build=$2; shift 2 ;;
    [0-9]*x[0-9]*) sizes+=("$1"); shift ;;
    *) echo "usage: $0 [--sessions N] [--picks N] [--moves N] [--leak-picks N] [--route menu|toolbar] [--reader damage|poll] [--samples] [--compositor] [--baseline EXE] [--build DIR] [WxH[:MONITORS][@DPI] ...]" >&2; exit 2 ;;
    esac
done
((${#sizes[@]})) || sizes=(1920x1080 3840x2160 3840x1080:2 7680x4320)
# shellcheck source=bench/bench_build.sh
source "$repo/bench/bench_build.sh"
bench_build "$build" capture_bench dapplewick e2e_pixel
build=$BENCH_BUILD
# Counts the program's waits for X replies and its requests.
counter=$build/bench/xcb_reply_counter.so
if [[ ! -f $counter || $repo/bench/xcb_reply_counter.c -nt $counter ]]; then
    cc -shared -fPIC -O2 -o "$counter" "$repo/bench/xcb_reply_counter.c"
fi
programs=(--program "$build/dapplewick")
[[ -z $baseline ]] || programs+=(--program "$baseline")

# "WxH+X+Y ..." for N monitors of equal width side by side on a WxH screen.
monitors_for()
{
    local w=$1 h=$2 n=$3 i list=()
    for ((i = 0; i < n; i++)); do
        list+=("$((w / n))x$h+$((i * w / n))+0")
    done
    echo "${list[*]}"
}

summary=()
status=0
for size in "${sizes[@]}"; do
    [[ $size =~ ^([0-9]+)x([0-9]+)(:([0-9]+))?(@([0-9]+))?$ ]] || { echo "not WxH[:N][@DPI]: $size" >&2; exit 2; }
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} n=${BASH_REMATCH[4]:-1} dpi=${BASH_REMATCH[6]:-96}
    out=$(
        set +eu
        # shellcheck disable=SC2034  # read by lib.sh
        {
            ((n > 1)) && E2E_MONITORS=$(monitors_for "$w" "$h" "$n")
            E2E_COMPOSITOR=$compositor
            ((dpi != 96)) && E2E_QT_SCALING=1 E2E_XFT_DPI=$dpi
        }
        # shellcheck source=tests/e2e/lib/lib.sh
        source "$repo/tests/e2e/lib/lib.sh"
        e2e_init "$build/dapplewick" "$build/tests/e2e/e2e_pixel" >/dev/null
        e2e_start_x "${w}x${h}x24" >/dev/null 2>&1
        E2E_LAYOUT_DPI=$dpi
        # The places the benchmark reads and clicks, from the client area's corner: the
        # swatch's middle, most of the first status text, the pipette button.
        read -r tx ty tw th < <(e2e_px $((SBAR_PANEL1_TEXT[0] + 6)) $((SBAR_TOP + SBAR_PANEL1_TEXT[2] + 2)) \
            90 $((SBAR_PANEL1_TEXT[3] - SBAR_PANEL1_TEXT[2] - 3)) | paste -sd ' ')
        sx=$(e2e_px "${SWATCH[0]}") sy=$(e2e_px "${SWATCH[1]}")
        px=$(e2e_px "${PIPETTE[0]}") py=$(e2e_px "${PIPETTE[1]}")
        CAPTURE_BENCH_SERVER_PID=$E2E_XVFB_PID "$build/bench/capture_bench" "${programs[@]}" \
            --area-height "$(e2e_px "$AREA_HEIGHT")" --swatch "$sx,$sy" --pipette "$px,$py" \
            --text "$tx,$ty,$tw,$th" --route "$route" --reader "$reader" --samples "$samples" --sessions "$sessions" --picks "$picks" \
            --moves "$moves" --leak-picks "$leakPicks" --counter "$counter"
    ) || { echo "$size: the benchmark failed" >&2; status=1; }
    report=$(awk -v size="$size" -v cores="$(nproc)" -v comp="$compositor" '
        { v[$1] = $2 }
        function row(label, p, k) {
            x = v[p k "pick_ms"]
            if (x == "") return
            printf "    %-28s %7.2f ms = %5.2f x fresh (p95 %5.2f x = %4.2f x median); to the readout %4.1f round trips, %5.1f requests (%4.1f, %5.1f until it waits for input); %.0f reads\n", label, x, x / f, v[p k "pick_ms_p95"] / f, v[p k "pick_ms_p95"] / x, v[p k "shown_round_trips"], v[p k "shown_requests"], v[p k "pick_round_trips"], v[p k "pick_requests"], v[p k "pick_reads"]
        }
        END {
            f = v["fresh_memcpy_ms"]; b = v["bare_capture_ms"]
            printf "%s: %s, %.1f MiB a frame, route %s%s; load average %.2f -> %.2f on %d cores%s\n", size, v["screen"], v["frame_mib"], v["route"], comp ? ", under xcompmgr" : "", v["load_before"], v["load_after"], cores, v["reader_raised"] ? "; the reader at a raised priority" : ""
            printf "  yardsticks: fresh memcpy %.2f ms (p95 %.2f); bare X requests freezing and showing a frame %.2f ms = %.2f x fresh\n", f, v["fresh_memcpy_ms_p95"], b, b / f
            for (p = 0; p < v["programs"]; p++) {
                q = "p" p "_"
                printf "  %s (%d picks after two of each session):\n", p == 0 ? "this build" : "baseline", v[q "pick_ms_n"]
                row("key to picture and readout", q, "")
                row("first pick of a session", q, "first_")
                row("second pick of a session", q, "second_")
                printf "    %-28s %7.3f ms (p95 %.3f), %.1f round trips, %.1f requests a move; %d not shown\n", "pointer move to readout", v[q "move_ms"], v[q "move_ms_p95"], v[q "move_round_trips"], v[q "move_requests"], v[q "move_wrong"]
                printf "    %-28s %.2f ms (p95 %.2f) of a pick: the program, the X server and the reader waiting for a core\n", "waits for a core", v[q "pick_queued_ms"], v[q "pick_queued_ms_p95"]
                printf "    %-28s %.2f frames in the X server; %d picks: RSS %d -> %d KiB, X server %d -> %d KiB\n", "peak memory of a pick", v[q "server_peak_frames"], v[q "leak_picks"], v[q "rss_first_kib"], v[q "rss_last_kib"], v[q "server_rss_first_kib"], v[q "server_rss_last_kib"]
                printf "SUMMARY %s %s %.2f %.2f %.2f %.2f %.2f %.1f\n", size, p == 0 ? "this" : "base", f, v[q "pick_ms"] / f, v[q "pick_ms_p95"] / f, v[q "first_pick_ms"] / f, b / f, v[q "shown_round_trips"]
            }
            if (v["failures"] > 0) printf "  %d picks failed\n", v["failures"]
        }' <<<"$out")
    grep -v '^SUMMARY ' <<<"$report"
    while read -r line; do summary+=("$line"); done < <(grep '^SUMMARY ' <<<"$report" | cut -d' ' -f2-)
    echo
done
echo "key to picture and readout, as a ratio to one frame copied into fresh memory:"
printf '  %-16s %-5s %9s %7s %7s %7s %7s %7s\n' size build "fresh ms" median p95 first "bare X" "RTs"
for line in "${summary[@]}"; do
    # shellcheck disable=SC2086
    printf '  %-16s %-5s %9.2f %7.2f %7.2f %7.2f %7.2f %7.1f\n' $line
done
exit $status
