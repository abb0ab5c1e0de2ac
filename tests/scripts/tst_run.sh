#!/usr/bin/env bash
# scripts/run.sh starts the controller stand-in, waits until it listens and
# points the program at it: on 127.0.0.1, or on the next free 127.x address
# when that port is taken; when it cannot start, it says why and stops with a
# non-zero exit without starting the program. Ctrl+C ends the program and the
# stand-in. The program here is a stand-in that asks the controller for its
# version line; the build is not run.
source "$(dirname "$0")/script_fixture.sh"
sim=$2
if compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null; then
    echo "A serial controller is plugged in here: run.sh starts no stand-in."
    exit 77
fi

stub dpkg-query 'printf "install ok installed"'
shim_no_packages
shim cmake
shim xvfb-run '
while [[ $1 == -* ]]; do
    [ "$1" != -f ] || shift
    shift
done
exec "$@"'
unset DISPLAY WAYLAND_DISPLAY VANTREL_CONTROLLER_ADDRESS VANTREL_CONTROLLER_PORT
mkdir -p "$checkout/build/run/tools/zorvel-sim" "$checkout/build/run/src"
ln -s "$sim" "$checkout/build/run/tools/zorvel-sim/zorvel-sim"
answer=$work/answer
cat >"$checkout/build/run/src/vantrel" <<'PROGRAM'
#!/usr/bin/env bash
# Asks the controller it was pointed at for its version line, reports it, and
# then, when told to, waits to be interrupted.
reply="no answer"
if exec 3<>"/dev/tcp/$VANTREL_CONTROLLER_ADDRESS/$VANTREL_CONTROLLER_PORT"; then
    printf '?VER\n' >&3
    IFS= read -r -t 5 reply <&3 || reply="no answer"
    exec 3>&-
fi
echo "$$ $VANTREL_CONTROLLER_ADDRESS $VANTREL_CONTROLLER_PORT $reply" >"$ANSWER"
[ -z "${WAIT_FOR_INTERRUPT:-}" ] || exec sleep 60
PROGRAM
chmod +x "$checkout/build/run/src/vantrel"
export ANSWER=$answer

occupiers=()
stop_occupiers() {
    for pid in "${occupiers[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    occupiers=()
}
trap 'stop_occupiers; rm -rf "$work"' EXIT

# occupy HOST PORT: a stand-in that never answers holds HOST:PORT (PORT 0: any
# free one, put in $port).
occupy() {
    local fifo=$work/occupier.$RANDOM line
    mkfifo "$fifo"
    "$sim" --silent --host "$1" --port "$2" >"$fifo" 2>/dev/null &
    occupiers+=($!)
    IFS= read -r -t 5 line <"$fifo" || fail "the occupier on $1 did not start"
    rm -f "$fifo"
    port=${line##*:}
}

listens() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }

run() { "$checkout/scripts/run.sh" >"$work/out" 2>"$work/err"; }

# The X server's key lies in the script's own folder, which goes with it.
key_left() {
    local key
    key=$(sed -n 's/^xvfb-run .*-f \([^ ]*\) .*/\1/p' "$calls" | tail -1)
    [ -n "$key" ] || fail "xvfb-run was given no key file"
    [ -e "$(dirname "$key")" ]
}

# Port free.
occupy 127.0.0.1 0
stop_occupiers
rm -f "$answer"
VANTREL_SIM_PORT=$port run || fail "run.sh failed with the port free: $(<"$work/err")"
read -r _ address answered_port reply <"$answer"
[ "$address:$answered_port" = "127.0.0.1:$port" ] || fail "pointed at $address:$answered_port"
[[ $reply == "Zorvel DCC Sim "* ]] || fail "the stand-in answered '$reply'"
grep -q "zorvel-sim plays one on 127.0.0.1:$port" "$work/out" || fail "no word of the stand-in"
! listens 127.0.0.1 "$port" || fail "the stand-in outlived run.sh"
! key_left || fail "run.sh left its folder behind"

# Any free port: the program is pointed at the one the stand-in took.
rm -f "$answer"
VANTREL_SIM_PORT=0 run || fail "run.sh failed with any port: $(<"$work/err")"
read -r _ address answered_port reply <"$answer"
[ "$address" = 127.0.0.1 ] && [ "$answered_port" -gt 0 ] || fail "pointed at $address:$answered_port"
[[ $reply == "Zorvel DCC Sim "* ]] || fail "the stand-in answered '$reply'"
grep -q "zorvel-sim plays one on 127.0.0.1:$answered_port\.$" "$work/out" ||
    fail "the port went unmentioned"

# Port taken on 127.0.0.1 by something that never answers.
occupy 127.0.0.1 0
rm -f "$answer"
VANTREL_SIM_PORT=$port run || fail "run.sh failed with 127.0.0.1 taken: $(<"$work/err")"
read -r _ address answered_port reply <"$answer"
[ "$address:$answered_port" = "127.0.0.2:$port" ] || fail "pointed at $address:$answered_port"
[[ $reply == "Zorvel DCC Sim "* ]] || fail "the stand-in answered '$reply'"
grep -q "127.0.0.1:$port is taken" "$work/out" || fail "the taken port went unmentioned"
grep -q "zorvel-sim plays one on 127.0.0.2:$port" "$work/out" || fail "the new address went unmentioned"
! grep -q "plays one on 127.0.0.1" "$work/out" || fail "claimed a stand-in on the taken address"
! listens 127.0.0.2 "$port" || fail "the stand-in outlived run.sh"

# Taken on every address it tries: a clear reason, no program, a failed exit.
for n in 2 3 4 5 6 7 8 9; do
    occupy "127.0.0.$n" "$port"
done
rm -f "$answer"
if VANTREL_SIM_PORT=$port run; then
    fail "run.sh succeeded with every address taken"
fi
grep -q "zorvel-sim cannot play the controller: zorvel-sim: bind: Address already in use" \
    "$work/err" || fail "no reason given: $(<"$work/err")"
[ ! -e "$answer" ] || fail "the program started without a stand-in"
! grep -q "plays one" "$work/out" || fail "claimed a stand-in"
stop_occupiers

# The stand-in refuses to start for another reason: said at once, no retry.
if VANTREL_SIM_PORT=70000 run; then
    fail "run.sh succeeded with a port the stand-in refuses"
fi
grep -q "zorvel-sim cannot play the controller: zorvel-sim: bad port: 70000" "$work/err" ||
    fail "no reason given: $(<"$work/err")"
! grep -q "is taken" "$work/out" || fail "tried another address for a refused port"
[ ! -e "$answer" ] || fail "the program started without a stand-in"

# Ctrl+C: the whole process group gets SIGINT, as from a terminal. With job
# control the script gets a group of its own and, unlike a plain background
# command, does not ignore SIGINT.
occupy 127.0.0.1 0
stop_occupiers
rm -f "$answer"
mkfifo "$answer"
set -m
VANTREL_SIM_PORT=$port WAIT_FOR_INTERRUPT=1 "$checkout/scripts/run.sh" >"$work/out" 2>"$work/err" &
script_pid=$!
set +m
read -r -t 10 program_pid _ <"$answer" || fail "the program did not start"
# A signal that came before the wait began would be lost.
for _ in $(seq 100); do
    [ "$(cat "/proc/$program_pid/comm" 2>/dev/null)" != sleep ] || break
    sleep 0.05
done
[ "$(cat "/proc/$program_pid/comm")" = sleep ] || fail "the program does not wait"
listens 127.0.0.1 "$port" || fail "no stand-in while the program runs"
kill -INT -- "-$script_pid"
for _ in $(seq 100); do
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
done
! kill -0 "$script_pid" 2>/dev/null || fail "run.sh still runs after Ctrl+C"
status=0
wait "$script_pid" || status=$?
[ "$status" -ne 0 ] || fail "run.sh ended successfully after Ctrl+C"
! kill -0 "$program_pid" 2>/dev/null || fail "the program outlived Ctrl+C"
! listens 127.0.0.1 "$port" || fail "the stand-in outlived Ctrl+C"
! key_left || fail "Ctrl+C left run.sh's folder behind"
echo "PASS"
