#!/usr/bin/env bash
# G.722.1 benchmark, both halves in one run: the plug-in DLL's encode and
# decode speed under Wine (tools/g7221_bench), then libavcodec's "siren"
# decoder and our codec built by the host compiler on the same streams
# (tools/native). One thread, frames per second.
# Usage: tools/g7221/bench.sh [build folder] [seconds per measurement]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-2}"
out="$build/g7221_bench"
mkdir -p "$out"
speech="$build/bin/g7221_speech.raw"
[ -f "$speech" ] || speech=""
# Wine sees the Unix root as drive Z:.
"$root/tools/wine-run.sh" "$build/bin/g7221_bench.exe" "$seconds" "Z:${out//\//\\}" \
  ${speech:+"Z:${speech//\//\\}"} | tr -d '\r'
args=()
for rate in 16000 24000 32000; do args+=("$rate:$out/g7221_bench_$rate.bit"); done
"$build/native/g7221_bench_native" "$seconds" "${args[@]}"
