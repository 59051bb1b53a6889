#!/usr/bin/env bash
# Builds and runs the intake benchmark through Wine against the test server.
#   tools/bench_intake/run.sh [seconds per run]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
cd "$build/bin"
"$root/tools/with-testserver.sh" "$root/tools/wine-run.sh" "$build/bin/bench_intake.exe" "$@"
