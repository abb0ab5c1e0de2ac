#!/usr/bin/env bash
# Prints how many jobs the build and the test runs may use: JOBS when set,
# else every core.
set -euo pipefail

jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a whole number above 0, not '$jobs'." >&2
    exit 2
fi
echo "$jobs"
