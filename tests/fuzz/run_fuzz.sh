#!/bin/sh
# Builds the profile fuzz target with clang's libFuzzer and runs it for a short while.
# Usage: run_fuzz.sh <clang++ or empty> <source dir> <work dir> <seconds> <Qt include dirs, ;-separated> <QtCore library>
set -eu
compiler=$1 source=$2 work=$3 seconds=$4 qtIncludes=$5 qtCore=$6

if [ -z "$compiler" ] || ! command -v "$compiler" >/dev/null 2>&1; then
    echo "fuzz_profile skipped: clang++ is not installed (Debian package clang)"
    exit 77
fi

mkdir -p "$work/corpus"
cp "$source/tests/fuzz/corpus/"* "$work/corpus/"

includes=""
old_ifs=$IFS
IFS=';'
for dir in $qtIncludes; do
    includes="$includes -I$dir"
done
IFS=$old_ifs

# shellcheck disable=SC2086
"$compiler" -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_KEYWORDS \
    -DDAPPLEWICK_VERSION_MAJOR=0 -DDAPPLEWICK_VERSION_MINOR=0 -DDAPPLEWICK_VERSION_PATCH=0 \
    -I"$source" $includes \
    "$source/tests/fuzz/fuzz_profile.cpp" \
    "$source/platform/profile.cpp" "$source/platform/appinfo.cpp" \
    "$source/settings/clsinifile.cpp" "$source/settings/settingsfile.cpp" \
    "$source/colour/colorvalue.cpp" \
    "$qtCore" -o "$work/fuzz_profile"

# Each input goes through a file: keep it in memory where the system offers that.
scratchDir=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratchDir=/dev/shm
fi
DAPPLEWICK_FUZZ_SCRATCH=$scratchDir/dapplewick-fuzz-$$.ini
export DAPPLEWICK_FUZZ_SCRATCH
trap 'rm -f "$DAPPLEWICK_FUZZ_SCRATCH"' EXIT

cd "$work"
./fuzz_profile -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 corpus
