#!/usr/bin/env bash
# Installs what is missing, then checks everything CI checks: the formatting of every C++ file
# (clang-format), every shell script (shellcheck), a Release build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (both with warnings as errors), and every test
# through ctest on the sanitizer build; then the Windows version, cross-built and tested under
# Wine (scripts/windows-build.sh; DAPPLEWICK_WINDOWS=0 leaves it out). Arguments go to ctest
# (e.g. -L install, -R e2e_window) on the Linux build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
dapplewick_install_missing "${dapplewick_packages[@]}" "${dapplewick_test_packages[@]}"
cd "$root"

# The files under version control, or every file of the tree outside the build folders.
sources_matching()
{
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$root" ls-files "$@"
    else
        local pattern args=()
        for pattern in "$@"; do args+=(-o -name "$pattern"); done
        find . -path './build*' -prune -o -path ./.git -prune -o -type f \( "${args[@]:1}" \) -print
    fi
}

echo "== formatting (clang-format)"
mapfile -t cxx < <(sources_matching '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${cxx[@]}"

echo "== shell scripts (shellcheck)"
mapfile -t scripts < <(sources_matching '*.sh')
shellcheck -x "${scripts[@]}" .ci/run

echo "== Release build"
cmake --preset release -B "$root/build-release" -DDAPPLEWICK_WERROR=ON \
    -DDAPPLEWICK_BUILD_TESTS=ON -DDAPPLEWICK_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-release"

echo "== sanitizer build and tests"
cmake --preset asan
cmake --build --preset asan
# The package test packs the Release build above rather than making one of its own.
DAPPLEWICK_RELEASE_BUILD="$root/build-release" ctest --preset asan "$@"

if [ "${DAPPLEWICK_WINDOWS:-1}" != 0 ]; then
    echo "== Windows build and its tests under Wine"
    "$root/scripts/windows-build.sh" "$root/build-windows"
fi
