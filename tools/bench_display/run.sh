#!/usr/bin/env bash
# Builds and runs a display benchmark through Wine on a private Xvfb, whose
# process id it passes on so the X server's CPU time is reported too.
#   tools/bench_display/run.sh [--quick]            the GDI back-end per cell
#   tools/bench_display/run.sh surface [seconds]    64 live cells through the display surface
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
program=bench_display
if [ "${1:-}" = surface ]; then
  program=bench_display_surface
  shift
fi
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
cd "$build/bin"
TARN_XVFB_PID="$TARN_XVFB_PID" "$root/tools/wine-run.sh" "$build/bin/$program.exe" "$@"
