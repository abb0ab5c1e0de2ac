#!/usr/bin/env bash
# Builds Vantrel (installing what is missing) and runs it. With no serial
# controller attached, the controller stand-in zorvel-sim plays one on
# 127.0.0.1:1079, or on the first free address of 127.0.0.2 .. 127.0.0.9 when
# that is taken, and the program's WIFI tab offers its address. When the
# stand-in cannot start, this says why and stops. Ctrl+C ends the program and
# the stand-in. JOBS=N limits the build to N jobs; VANTREL_SIM_PORT gives the
# stand-in another port; VANTREL_NO_SIM=1 keeps it from starting. A lock in the
# build folder lets one copy at a time configure and build, so a second copy
# started during a rebuild waits for it instead of building the same files at
# once; the programs themselves run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(./scripts/jobs.sh)
./scripts/deps.sh

build=build/run
mkdir -p "$build"
exec {build_lock}>"$build/build.lock"
if ! flock -n "$build_lock"; then
    echo "Another run.sh is building; waiting for it to finish."
    flock "$build_lock"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vantrel zorvel-sim
exec {build_lock}>&-

sim=$build/tools/zorvel-sim/zorvel-sim
port=${VANTREL_SIM_PORT:-1079}
readonly listen_timeout=5
sim_pid=""
sim_port=""
sim_error=""
run_dir=""

stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
cleanup() {
    stop_sim
    [ -z "$run_dir" ] || rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The stand-in's pipe and messages, and the X server's key: gone with the script,
# Ctrl+C included.
run_dir=$(mktemp -d -t vantrel-run.XXXXXX)

# Starts the stand-in on $1 and waits until it says where it listens, which
# goes into sim_port. On failure it leaves no process behind and puts its
# reason in sim_error.
start_sim() {
    local host=$1 line
    rm -f "$run_dir/out"
    mkfifo "$run_dir/out"
    # The C locale keeps its messages in the English this script reads.
    LC_ALL=C "$sim" --host "$host" --port "$port" >"$run_dir/out" 2>"$run_dir/err" &
    sim_pid=$!
    local out status=0
    exec {out}<"$run_dir/out"
    while :; do
        IFS= read -r -t "$listen_timeout" line <&"$out" || {
            status=$?
            break
        }
        [[ $line != "Listening on "* ]] || break
    done
    exec {out}<&-
    if ((status == 0)); then
        sim_port=${line##*:}
        return 0
    fi
    stop_sim
    if ((status > 128)); then
        sim_error="zorvel-sim did not say it listens within $listen_timeout s"
    else
        sim_error=$(<"$run_dir/err")
        [ -n "$sim_error" ] || sim_error="zorvel-sim ended without a word"
    fi
    return 1
}

if ! compgen -G "/dev/ttyUSB*" >/dev/null && ! compgen -G "/dev/ttyACM*" >/dev/null &&
    [ -z "${VANTREL_NO_SIM:-}" ]; then
    host=""
    for candidate in 127.0.0.{1..9}; do
        if start_sim "$candidate"; then
            host=$candidate
            break
        fi
        [[ $sim_error == *"Address already in use"* ]] || break
        echo "$candidate:$port is taken ($sim_error)."
    done
    if [ -z "$host" ]; then
        echo "zorvel-sim cannot play the controller: $sim_error" >&2
        echo "Plug in a controller, or set VANTREL_NO_SIM=1 to run the program without it." >&2
        exit 1
    fi
    echo "No serial controller plugged in: zorvel-sim plays one on $host:$sim_port."
    echo "  Configuration > WIFI: $host, Connect"
    export VANTREL_CONTROLLER_ADDRESS=$host VANTREL_CONTROLLER_PORT=$sim_port
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the program runs under its own X server (xvfb-run); Ctrl+C ends it."
    xvfb-run -a -f "$run_dir/Xauthority" "$build/src/vantrel" "$@"
else
    "$build/src/vantrel" "$@"
fi
