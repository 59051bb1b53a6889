#!/usr/bin/env bash
# Builds the stress host and runs its scenarios through Wine, each against a
# test recording server of its own.
#   tools/stress_host/run.sh [accept N] [flood S] [memory]   (default: all three)
# TARN_STRESS_DLLS: a folder of other tarn_sdk/plug-in DLLs to measure instead
# of the build's (for figures before a change).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
work="$build/stress"
mkdir -p "$work"
cp "$build/bin/tarn_stress.exe" "$work/"
cp "${TARN_STRESS_DLLS:-$build/bin}"/{tarn_sdk,kelx_sound_g7221,kelx_video_mjpeg}.dll "$work/"
convert=$(command -v convert || command -v magick)
[ -s "$work/small.jpg" ] || "$convert" -size 704x576 plasma:fractal -seed 7 -sampling-factor 2x2 -quality 80 \
  -density 1 "jpeg:$work/small.jpg"
[ -s "$work/big.jpg" ] || "$convert" -size 3360x3360 plasma:fractal -seed 8 -sampling-factor 2x2 -quality 80 \
  -density 1 "jpeg:$work/big.jpg"

run() {
  (cd "$work" && "$root/tools/with-testserver.sh" bash -c \
    '"$0" "$1" $((TARN_TEST_SERVER_PORT + 2)) "${@:2}"' "$root/tools/wine-run.sh" "$work/tarn_stress.exe" "$@")
}
if [ $# -eq 0 ]; then set -- accept 200 flood 20 memory; fi
while [ $# -gt 0 ]; do
  case "$1" in
    accept|flood) run "$1" "$2"; shift 2 ;;
    memory) run memory "$work"; shift ;;
    *) echo "unknown scenario $1"; exit 2 ;;
  esac
done
