#!/usr/bin/env bash
# Builds and runs the picture benchmark through Wine, then (when libyuv-dev is
# installed) the native libyuv reference for the same operations.
#   tools/bench_imaging/run.sh [--quick]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
"$root/tools/wine-run.sh" "$build/bin/bench_imaging.exe" "$@"
if [ -f /usr/include/libyuv.h ]; then
  mkdir -p "$build/native"
  g++ -O2 -std=c++17 -o "$build/native/libyuv_bench" "$root/tools/bench_imaging/libyuv_bench.cpp" -lyuv
  "$build/native/libyuv_bench"
else
  echo "# libyuv-dev not installed: no reference figures"
fi
