#!/usr/bin/env bash
# Builds and runs the picture benchmark through Wine and, when libyuv-dev is
# installed, the native libyuv reference for the same operations. Rounds of
# the two alternate; at the end each operation's dispatched level and
# libyuv's figure are shown as median (lowest..highest) of the rounds, with
# their ratio (ours / libyuv, 1.0: as fast).
#   tools/bench_imaging/run.sh [--rounds N (3)] [bench_imaging arguments]
#   (--quick, --dispatched, primitive names)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
rounds=3
if [ "${1:-}" = "--rounds" ]; then
  rounds="$2"
  shift 2
fi
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
reference=""
if [ -f /usr/include/libyuv.h ]; then
  mkdir -p "$build/native"
  g++ -O2 -std=c++17 -o "$build/native/libyuv_bench" "$root/tools/bench_imaging/libyuv_bench.cpp" -lyuv
  reference="$build/native/libyuv_bench"
else
  echo "# libyuv-dev not installed: no reference figures"
fi
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  "$root/tools/wine-run.sh" "$build/bin/bench_imaging.exe" "$@" | tr -d '\r' | tee -a "$out"
  if [ -n "$reference" ]; then
    "$reference" | tee -a "$out"
  fi
done
python3 - "$out" <<'PY'
import statistics, sys
ours, ref = {}, {}
for line in open(sys.argv[1]):
    line = line.strip()
    if not line or line.startswith("#"):
        continue
    key, value = line.rsplit(" ", 1)
    if key.startswith("libyuv:"):
        ref.setdefault(key[len("libyuv:"):], []).append(float(value))
    elif key.endswith("/dispatched"):
        ours.setdefault(key[: -len("/dispatched")], []).append(float(value))
cell = lambda v: "%.0f (%.0f..%.0f)" % (statistics.median(v), min(v), max(v))
print("# Mpx/s of the source, median (lowest..highest) of the rounds; the machine may be shared")
print("%-40s %-24s %-24s %s" % ("operation", "ours (dispatched)", "libyuv", "ratio"))
for name, v in ours.items():
    r = ref.get(name)
    ratio = "%.2f" % (statistics.median(v) / statistics.median(r)) if r else "-"
    print("%-40s %-24s %-24s %s" % (name, cell(v), cell(r) if r else "-", ratio))
PY
