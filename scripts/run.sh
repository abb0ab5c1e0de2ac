#!/usr/bin/env bash
# Builds Vantrel (installing what is missing) and runs it. With no serial
# controller attached, the controller stand-in zorvel-sim is started on
# 127.0.0.1:1079 and the connection dialog offers 127.0.0.1 as the controller's
# address.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vantrel zorvel-sim

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if ! compgen -G "/dev/ttyUSB*" >/dev/null && ! compgen -G "/dev/ttyACM*" >/dev/null &&
    [ -z "${VANTREL_NO_SIM:-}" ]; then
    log=$(mktemp -t zorvel-sim.XXXXXX)
    "$build/tools/zorvel-sim/zorvel-sim" --host 127.0.0.1 --port 1079 >"$log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do
        grep -q "Listening on" "$log" && break
        sleep 0.1
    done
    echo "No controller attached: zorvel-sim plays one."
    echo "  Configuration > WIFI: 127.0.0.1, Connect"
    export VANTREL_CONTROLLER_ADDRESS=127.0.0.1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$build/src/vantrel" "$@"
else
    "$build/src/vantrel" "$@"
fi
