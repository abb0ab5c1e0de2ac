#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as
# errors, runs every test, then runs them again in an AddressSanitizer +
# UndefinedBehaviorSanitizer build. JOBS=N limits the builds and the test runs to N jobs
# (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(./scripts/jobs.sh)
./scripts/deps.sh

echo "== Formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tools tests -name '*.cpp' -o -name '*.h')
clang-format --dry-run -Werror "${sources[@]}"

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DVANTREL_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== Build and tests"
run_suite build/main -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=OFF

echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON
