#!/usr/bin/env bash
# Sets up and builds everything, starts the test recording server with a feed
# of 4 cameras streaming Motion JPEG pictures, and runs the demo host against
# it for a set time (TARN_DEMO_SECONDS, default 10): it prints what the
# library reports per camera, records camera 0 with audio channel 0 for 5 s
# into build/demo/camera0.avi (and a captioned re-encode,
# camera0_caption.avi), saves one decoded picture per camera as a BMP file
# in build/demo/, shuts the library down and prints ffprobe's view of the
# recordings.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARN_BUILD:-$root/build}"
seconds="${TARN_DEMO_SECONDS:-10}"
cameras=4
bash "$root/tools/setup.sh"
TARN_BUILD="$build" bash "$root/tools/build.sh"
. "$root/tools/xvfb.sh"
tarn_start_xvfb

out="$build/demo"
mkdir -p "$out"
rm -f "$out"/camera_*.bmp "$out"/camera0*.avi "$out/feed.ready"
portfile="$(mktemp)"
python3 "$root/tools/testserver/testserver.py" --port 0 --port-file "$portfile" \
  --lifetime $((seconds + 60)) --linger 5 ${TARN_DEMO_SERVER_ARGS:-} >"$out/server.log" 2>&1 &
server=$!
feed=""
cleanup() {
  [ -n "$feed" ] && { kill "$feed" 2>/dev/null || true; wait "$feed" 2>/dev/null || true; }
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$portfile"
  # Wine's helper processes leave before their display does.
  WINEPREFIX="${TARN_WINEPREFIX:-$build/wine/prefix}" wineserver -w 2>/dev/null || true
  tarn_stop_xvfb
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -s "$portfile" ] && break
  sleep 0.1
done
[ -s "$portfile" ] || { echo "test server did not start:"; cat "$out/server.log"; exit 1; }
port="$(cat "$portfile")"
echo "test recording server on 127.0.0.1:$port"

# One second of G.722.1 sound made by the sound plug-in's own encoder.
sound=()
if (cd "$out" && "$root/tools/wine-run.sh" "$build/bin/make_sound_fixture.exe" sound_g7221.bin 50) >/dev/null 2>&1; then
  sound=(--sound "$out/sound_g7221.bin")
fi
python3 "$root/tools/testserver/demo_feed.py" $((port + 2)) --seconds $((seconds + 5)) --cameras $cameras "${sound[@]}" \
  --ready "$out/feed.ready" &
feed=$!
for _ in $(seq 1 200); do
  [ -s "$out/feed.ready" ] && break
  sleep 0.1
done

# The demo host finds tarn_sdk.dll and the codec plug-ins beside itself.
status=0
timeout $((seconds + 60)) "$root/tools/wine-run.sh" "$build/bin/tarn_demo_host.exe" 127.0.0.1 "$port" "$seconds" \
  "$cameras" "Z:${out//\//\\}" || status=$?
ls "$out"/camera_*.bmp 2>/dev/null || true
# The recordings as an independent reader sees them.
for avi in "$out/camera0.avi" "$out/camera0_caption.avi"; do
  [ -s "$avi" ] || { echo "no $avi"; status=1; continue; }
  echo "$avi:"
  ffprobe -v error -show_entries stream=index,codec_type,codec_name,codec_tag_string,width,height,sample_rate,duration,nb_frames \
    -of compact "$avi" || status=1
done
exit $status
