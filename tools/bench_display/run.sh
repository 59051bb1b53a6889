#!/usr/bin/env bash
# Builds and runs a display benchmark through Wine on a private Xvfb, whose
# process id it passes on so the X server's CPU time is reported too.
#   tools/bench_display/run.sh [--quick]            the GDI back-end per cell
#   tools/bench_display/run.sh surface [seconds] [--type N] [--cif]
#                                                   64 live cells (16 CIF cells) through the display surface
#   tools/bench_display/run.sh dx [seconds]         the same for GDI (type 5), YUY2 (3) and type 0, both sizes
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
program=bench_display
runs=("")
if [ "${1:-}" = dx ]; then
  program=bench_display_surface
  shift
  seconds="${1:-5}"
  runs=("$seconds --type 5" "$seconds --type 3" "$seconds --type 0"
        "$seconds --type 5 --cif" "$seconds --type 3 --cif" "$seconds --type 0 --cif")
elif [ "${1:-}" = surface ]; then
  program=bench_display_surface
  shift
fi
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
cd "$build/bin"
if [ "${runs[0]}" = "" ]; then
  TARN_XVFB_PID="$TARN_XVFB_PID" "$root/tools/wine-run.sh" "$build/bin/$program.exe" "$@"
else
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086
    TARN_XVFB_PID="$TARN_XVFB_PID" "$root/tools/wine-run.sh" "$build/bin/$program.exe" $run
  done
fi
