#!/bin/sh
# Runs the profile fuzz target (built by the build with clang's libFuzzer) for a short while.
# Usage: run_fuzz.sh <fuzz_profile or empty> <corpus dir> <work dir> <seconds>
set -eu
binary=$1 corpus=$2 work=$3 seconds=$4

if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "fuzz_profile skipped: clang++ is not installed (Debian package clang)"
    exit 77
fi

mkdir -p "$work/corpus"
cp "$corpus/"* "$work/corpus/"

# Each input goes through a file: keep it in memory where the system offers that.
scratchDir=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratchDir=/dev/shm
fi
DAPPLEWICK_FUZZ_SCRATCH=$scratchDir/dapplewick-fuzz-$$.ini
export DAPPLEWICK_FUZZ_SCRATCH
trap 'rm -f "$DAPPLEWICK_FUZZ_SCRATCH"' EXIT

cd "$work"
"$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 corpus
