#!/usr/bin/env bash
# Builds and runs the display surface benchmark through Wine on a private
# Xvfb display, whose CPU time the benchmark adds to its own.
#   tools/bench_display/run_surface.sh [seconds per run]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
export TARN_XVFB_PID
cd "$build/bin"
"$root/tools/wine-run.sh" "$build/bin/bench_display_surface.exe" "$@"
