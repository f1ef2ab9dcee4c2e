#!/bin/sh
# Runs one fuzz target (built by the build with clang's libFuzzer) for a short while, starting
# from a copy of its seed corpus.
# Usage: run_fuzz.sh <target name> <target binary or empty> <corpus dir> <work dir> <seconds>
set -eu
name=$1 binary=$2 corpus=$3 work=$4 seconds=$5

if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "$name skipped: clang++ is not installed (Debian package clang)"
    exit 77
fi

mkdir -p "$work/$name-corpus"
cp "$corpus/"* "$work/$name-corpus/"

# Each input of the profile target goes through a file: keep it in memory where the system
# offers that.
scratchDir=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratchDir=/dev/shm
fi
DAPPLEWICK_FUZZ_SCRATCH=$scratchDir/dapplewick-$name-$$.ini
export DAPPLEWICK_FUZZ_SCRATCH
trap 'rm -f "$DAPPLEWICK_FUZZ_SCRATCH"' EXIT

# libpng complains on stderr about each broken file; the PNG targets report on stdout.
quiet=
case $name in
fuzz_png*) quiet=-close_fd_mask=2 ;;
esac

cd "$work"
# shellcheck disable=SC2086 # $quiet is one flag or none
"$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 $quiet \
    -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 "$name-corpus"
