#!/usr/bin/env bash
# JOBS=N limits the builds and the test runs of scripts/test.sh and the build
# of scripts/run.sh to N jobs; without it they use every core; anything but a
# whole number above 0 stops them before they build. The build and the tests
# themselves are not run.
source "$(dirname "$0")/script_fixture.sh"

stub dpkg-query 'printf "install ok installed"'
shim_no_packages
stub nproc 'echo 7'
stub git 'echo src/x.cpp'
shim clang-format
shim cmake
shim ctest
export VANTREL_NO_SIM=1 DISPLAY=:0
mkdir -p "$checkout/build/run/src"
printf '#!/bin/sh\n' >"$checkout/build/run/src/vantrel"
chmod +x "$checkout/build/run/src/vantrel"

# jobs_used SCRIPT: the -j of every build and test run it made, one line each.
jobs_used() {
    : >"$calls"
    "$checkout/scripts/$1" >/dev/null || fail "$1 failed (JOBS=${JOBS:-unset})"
    grep -E "^(cmake --build|ctest) " "$calls" | sed -E 's/.* -j ([^ ]+).*/\1/'
}

[ "$(JOBS=2 jobs_used test.sh | tr '\n' ' ')" = "2 2 2 2 " ] ||
    fail "JOBS=2 test.sh: two builds and two test runs with 2 jobs each"
grep -q "^ctest --test-dir build/asan " "$calls" || fail "the sanitizer tests did not run"
[ "$(jobs_used test.sh | tr '\n' ' ')" = "7 7 7 7 " ] || fail "test.sh without JOBS: every core"
[ "$(JOBS=2 jobs_used run.sh)" = 2 ] || fail "JOBS=2 run.sh: a build with 2 jobs"
[ "$(jobs_used run.sh)" = 7 ] || fail "run.sh without JOBS: every core"

for bad in 0 -1 two 2x; do
    for script in test.sh run.sh; do
        : >"$calls"
        if JOBS=$bad "$checkout/scripts/$script" >/dev/null 2>"$work/err"; then
            fail "JOBS='$bad' $script succeeded"
        fi
        grep -q "JOBS must be a whole number above 0" "$work/err" || fail "JOBS='$bad': no reason"
        [ ! -s "$calls" ] || fail "JOBS='$bad' $script went on"
    done
done
echo "PASS"
