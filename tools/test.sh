#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (CTest, every test through Wine
# on a private Xvfb display).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARN_BUILD:-$root/build}"
bash "$root/tools/setup.sh"
TARN_BUILD="$build" bash "$root/tools/build.sh"
# Host-compiled programs (libavcodec check, sanitizer fuzz, benchmark half)
# that CTest runs without Wine.
cmake -S "$root/tools/native" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/native" -j "$(nproc)"
. "$root/tools/xvfb.sh"
tarn_start_xvfb
trap tarn_stop_xvfb EXIT
# Make the Wine prefix before the parallel run so no test pays for it.
"$root/tools/wine-run.sh" "$build/bin/tarn_probe.exe" --quiet >/dev/null 2>&1 || true
cd "$build"
ctest --output-on-failure -j "${TARN_TEST_JOBS:-8}" "$@"
