# Shared by the tests of the scripts in scripts/: a copy of those scripts in a
# checkout of its own, and stand-ins for the commands they call, each of which
# records its command line in $calls. Nothing is installed, built or fetched.
set -euo pipefail

source_dir=$1
work=$(mktemp -d -t vantrel-scripts.XXXXXX)
trap 'rm -rf "$work"' EXIT
checkout=$work/checkout
shims=$work/shims
calls=$work/calls
mkdir -p "$checkout/scripts" "$shims"
cp "$source_dir"/scripts/*.sh "$checkout/scripts/"
: >"$calls"
export PATH="$shims:$PATH"
# The settings of whoever runs the tests (test.sh passes JOBS on) stay out.
unset JOBS VANTREL_SIM_PORT VANTREL_NO_SIM

fail() {
    echo "FAIL: $*" >&2
    echo "-- commands called:" >&2
    cat "$calls" >&2
    exit 1
}

# shim NAME BODY: NAME records its arguments, then runs BODY (default: succeed).
shim() {
    local name=$1 body=${2:-"exit 0"}
    cat >"$shims/$name" <<SHIM
#!/usr/bin/env bash
echo "$name \$*" >>"$calls"
$body
SHIM
    chmod +x "$shims/$name"
}

# stub NAME BODY: NAME runs BODY and leaves no record (a question, not an action).
stub() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$shims/$1"
    chmod +x "$shims/$1"
}

# dpkg-query that knows every package as installed, except the names in
# $absent (never installed) and in $removed (only their configuration left).
# A query changes nothing, so it is not recorded.
shim_dpkg() {
    cat >"$shims/dpkg-query" <<'SHIM'
#!/usr/bin/env bash
p=${!#}
if [[ " ${absent:-} " == *" $p "* ]]; then
    echo "dpkg-query: no packages found matching $p" >&2
    exit 1
fi
if [[ " ${removed:-} " == *" $p "* ]]; then
    printf "deinstall ok config-files"
else
    printf "install ok installed"
fi
SHIM
    chmod +x "$shims/dpkg-query"
}

# The package tools must not be reached unless a test allows it.
shim_no_packages() {
    shim apt-get 'exit 1'
    shim sudo 'exit 1'
}

called() { grep -c -- "$1" "$calls" || true; }
