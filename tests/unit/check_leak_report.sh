#!/bin/bash
# The leak check must see a leaked X reply: runs leak_probe (which leaks one on purpose)
# against a private Xvfb with the suppression list every test runs with, and passes only when
# LeakSanitizer reports that leak. Skipped (77) in a build without the sanitizers or without
# Xvfb.
#
#   check_leak_report.sh PROBE SUPPRESSIONS SANITIZED(ON|OFF)
set -u
probe=$1 suppressions=$2 sanitized=$3
[[ $sanitized == ON ]] || { echo "not a sanitizer build"; exit 77; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }

tmp=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb=$!
for ((i = 0; i < 200; i++)); do
    grep -q '^[0-9]' "$tmp/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb could not start"; exit 77; }
    sleep 0.05
done
grep -q '^[0-9]' "$tmp/display" || { echo "Xvfb did not come up"; exit 77; }

status=0
DISPLAY=:$(head -n1 "$tmp/display") ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
    "$probe" >"$tmp/out" 2>&1 || status=$?
if ((status != 0)) && grep -q 'LeakSanitizer: detected memory leaks' "$tmp/out" \
    && grep -q 'libxcb' "$tmp/out"; then
    echo "the leaked reply was reported"
    exit 0
fi
echo "the leaked reply went unreported (exit status $status):"
cat "$tmp/out"
exit 1
