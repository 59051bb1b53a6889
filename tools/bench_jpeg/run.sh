#!/usr/bin/env bash
# Decode speed of the sample Motion JPEG plug-in (through Wine, 32-bit) next
# to libjpeg-turbo (native, one thread, to 4:2:0 planes) on the same files:
# the intake benchmark's picture and textured pictures at quality 75 and 90.
# Rounds alternate the two programs; per file it prints the medians and
# spreads (lowest..highest) in ms and the ratio of libjpeg-turbo's time to ours
# (1.0: as fast).
#   tools/bench_jpeg/run.sh [rounds (3)] [seconds per timing (0.5)]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
rounds="${1:-3}"
seconds="${2:-0.5}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
cmake -S "$root/tools/native" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/native" >/dev/null
set_dir="$build/native/jpeg_set"
files=("$set_dir/intake.jpg" "$set_dir/texture_q75.jpg" "$set_dir/texture_q90.jpg" "$set_dir/texture_1080_q75.jpg")
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for ((r = 0; r < rounds; ++r)); do
  "$root/tools/wine-run.sh" "$build/bin/bench_jpeg.exe" "$seconds" 1 "${files[@]}" | tr -d '\r' >> "$out"
  "$build/native/jpeg_turbo_compare" bench "$seconds" 1 "${files[@]}" >> "$out"
done
python3 - "$out" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    if line.startswith("#") or ":" not in line:
        continue
    key, value = line.split()
    who, name = key.split(":", 1)
    runs.setdefault(name, {}).setdefault(who, []).append(float(value))
print("# ms a picture, median (lowest..highest) of %d interleaved rounds; ratio = libjpeg-turbo / ours"
      % max(len(v) for r in runs.values() for v in r.values()))
for name, r in runs.items():
    def cell(who):
        v = r.get(who, [])
        return "%.3f (%.3f..%.3f)" % (statistics.median(v), min(v), max(v)) if v else "-"
    ratio = statistics.median(r["libjpeg-turbo"]) / statistics.median(r["ours"]) if "ours" in r else 0
    print("%-22s ours %-24s libjpeg-turbo %-24s native ours %-24s ratio %.2f"
          % (name, cell("ours"), cell("libjpeg-turbo"), cell("native-ours"), ratio))
PY
