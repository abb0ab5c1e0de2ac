#!/usr/bin/env bash
# scripts/deps.sh calls no package tool and no sudo when everything is
# installed; otherwise it refreshes the package lists first, then installs only
# what is missing, through sudo unless it runs as root.
source "$(dirname "$0")/script_fixture.sh"
deps=$checkout/scripts/deps.sh

expect_calls() {
    [ "$(cat "$calls")" = "$1" ] || fail "$2: expected the calls
$1"
    : >"$calls"
}

# This machine, as dpkg itself sees it: every name the script asks about must
# be a real package, since a virtual one never shows as installed.
if command -v dpkg-query >/dev/null; then
    shim_no_packages
    "$deps" >/dev/null || fail "deps.sh failed on this machine"
    expect_calls "" "this machine has everything (else run ./scripts/deps.sh once)"
else
    echo "No dpkg-query here: only the stand-in package database is tried."
fi

shim_dpkg
shim_no_packages
stub id 'echo 1000'
"$deps" >/dev/null || fail "deps.sh failed with everything installed"
expect_calls "" "everything installed"

shim sudo 'exec "$@"'
shim apt-get

# A normal user whose package was removed: the lists first, then that package
# only, each through sudo.
removed=qt6-serialport-dev "$deps" >/dev/null || fail "deps.sh failed installing as a user"
expect_calls "sudo apt-get update
apt-get update
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends qt6-serialport-dev
apt-get install -y --no-install-recommends qt6-serialport-dev" "a user, one package removed"

# Root on a fresh machine: no sudo.
stub id 'echo 0'
absent="xvfb xauth" "$deps" >/dev/null || fail "deps.sh failed installing as root"
expect_calls "apt-get update
apt-get install -y --no-install-recommends xvfb xauth" "root, two packages never installed"

# Package lists that cannot be refreshed: nothing is installed, and the script fails.
shim apt-get '[ "$1" != update ]'
if absent=cmake "$deps" >/dev/null 2>&1; then
    fail "deps.sh succeeded although apt-get update failed"
fi
expect_calls "apt-get update" "apt-get update failing"
echo "PASS"
