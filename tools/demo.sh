#!/usr/bin/env bash
# Sets up and builds everything, then runs the demo host against a local test
# recording server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARN_BUILD:-$root/build}"
bash "$root/tools/setup.sh"
TARN_BUILD="$build" bash "$root/tools/build.sh"
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
"$root/tools/wine-run.sh" "$build/bin/tarn_probe.exe" "$@"
