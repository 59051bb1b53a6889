#!/usr/bin/env bash
# Builds and runs the AVI writer benchmark through Wine.
#   tools/bench_avi/run.sh [seconds per measurement]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
cd "$build/bin"
"$root/tools/wine-run.sh" "$build/bin/bench_avi.exe" "$@"
