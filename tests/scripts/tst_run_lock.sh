#!/usr/bin/env bash
# Two copies of scripts/run.sh started at once take turns at the configure and
# build, one copy's whole build before the other's, and both go on to start
# their program, the two programs running side by side. The build is a
# stand-in that takes a moment and logs when each step of each copy begins and
# ends; no controller stand-in is started.
source "$(dirname "$0")/script_fixture.sh"

stub dpkg-query 'printf "install ok installed"'
shim_no_packages
builds=$work/builds
: >"$builds"
# $PPID is the copy of run.sh that called it.
stub cmake '
step=configure
[ "$1" != --build ] || step=build
echo "begin $PPID $step" >>"$BUILDS"
if [ "$step" = build ]; then sleep 1; else sleep 0.3; fi
echo "end $PPID $step" >>"$BUILDS"'
export BUILDS=$builds

mkdir -p "$checkout/build/run/src"
started=$work/started
: >"$started"
cat >"$checkout/build/run/src/vantrel" <<'PROGRAM'
#!/usr/bin/env bash
# Says it started, then stays until the other copy's program has started too
# (at most 10 s), so that both run at the same time.
echo "$PPID" >>"$STARTED"
for _ in $(seq 100); do
    [ "$(wc -l <"$STARTED")" -lt 2 ] || exit 0
    sleep 0.1
done
echo "the other copy's program did not start" >&2
exit 1
PROGRAM
chmod +x "$checkout/build/run/src/vantrel"
export STARTED=$started
# A display, so the program runs without an X server of its own.
export DISPLAY=:0 VANTREL_NO_SIM=1
unset WAYLAND_DISPLAY

copies=()
stop_copies() {
    for pid in "${copies[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap 'stop_copies; rm -rf "$work"' EXIT

for n in 1 2; do
    "$checkout/scripts/run.sh" >"$work/out.$n" 2>"$work/err.$n" &
    copies+=($!)
done
for _ in $(seq 200); do
    kill -0 "${copies[0]}" 2>/dev/null || kill -0 "${copies[1]}" 2>/dev/null || break
    sleep 0.1
done
for n in 1 2; do
    ! kill -0 "${copies[n - 1]}" 2>/dev/null || fail "copy $n still runs after 20 s: $(<"$builds")"
    status=0
    wait "${copies[n - 1]}" || status=$?
    [ "$status" -eq 0 ] || fail "copy $n ended with $status: $(<"$work/err.$n")"
done
copies=()

# Each step ends before the next begins, and one copy configures and builds
# before the other starts.
mapfile -t log <"$builds"
[ "${#log[@]}" -eq 8 ] || fail "expected 8 build events: $(<"$builds")"
read -r _ first _ <<<"${log[0]}"
read -r _ second _ <<<"${log[4]}"
[ "$first" != "$second" ] || fail "one copy built twice: $(<"$builds")"
expected=()
for copy in "$first" "$second"; do
    for step in configure build; do
        expected+=("begin $copy $step" "end $copy $step")
    done
done
[ "${log[*]}" = "${expected[*]}" ] || fail "the builds overlapped: $(<"$builds")"
# Both programs started, and while one ran the other started as well.
[ "$(sort "$started" | tr '\n' ' ')" = "$(printf '%s\n' "$first" "$second" | sort | tr '\n' ' ')" ] ||
    fail "the programs started were $(<"$started")"
echo "PASS"
