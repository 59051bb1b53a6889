#!/usr/bin/env bash
# Builds and runs the display benchmark through Wine on a private Xvfb, whose
# process id it passes on so the X server's CPU time is reported too.
#   tools/bench_display/run.sh [--quick]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
TARN_XVFB_PID="$TARN_XVFB_PID" "$root/tools/wine-run.sh" "$build/bin/bench_display.exe" "$@"
