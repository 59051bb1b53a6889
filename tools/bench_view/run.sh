#!/usr/bin/env bash
# Builds and runs the video view benchmark through Wine against the test
# server, with windows on a private Xvfb display.
#   tools/bench_view/run.sh [seconds per run]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
cd "$build/bin/bench_view"
"$root/tools/with-testserver.sh" "$root/tools/wine-run.sh" "$build/bin/bench_view/bench_view.exe" "$@"
