#!/usr/bin/env bash
# Sets up and builds everything, starts the test recording server with a feed
# of 4 cameras streaming Motion JPEG pictures, and runs the demo host against
# it for a set time (TARN_DEMO_SECONDS, default 10): it prints what the
# library reports per camera, shows cameras 0..3 in a window through a video
# view and plays audio channel 0 through an audio player (saved as
# build/demo/view.bmp and, from the sound sink, build/demo/sound.wav),
# records camera 0 with audio channel 0 for 5 s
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

# One second of a steady 1000 Hz tone in G.722.1, made by the sound plug-in's
# own encoder.
sound=()
if (cd "$out" && "$root/tools/wine-run.sh" "$build/bin/make_sound_fixture.exe" sound_g7221.bin 50 steady 1000) >/dev/null 2>&1; then
  sound=(--sound "$out/sound_g7221.bin")
fi
python3 "$root/tools/testserver/demo_feed.py" $((port + 2)) --seconds $((seconds + 5)) --cameras $cameras "${sound[@]}" \
  --ready "$out/feed.ready" &
feed=$!
for _ in $(seq 1 200); do
  [ -s "$out/feed.ready" ] && break
  sleep 0.1
done

# The demo host finds tarn_sdk.dll, the codec plug-ins and the screen-pattern
# file beside itself, as a customer installs them.
hostdir="$out/host"
mkdir -p "$hostdir"
cp "$build/bin/tarn_demo_host.exe" "$build/bin/tarn_sdk.dll" "$build/bin/kelx_sound_g7221.dll" \
  "$build/bin/kelx_video_mjpeg.dll" "$root/tools/demo_host/kelx_display_4x3.ini" "$hostdir/"
# What the host plays is captured by the sound sink of tools/wine-run.sh.
export TARN_SOUND_FILE="$out/sound.raw"
rm -f "$out/view.bmp" "$out/sound.wav" "$TARN_SOUND_FILE" "$TARN_SOUND_FILE.fmt" "$TARN_SOUND_FILE.done"
status=0
timeout $((seconds + 60)) "$root/tools/wine-run.sh" "$hostdir/tarn_demo_host.exe" 127.0.0.1 "$port" "$seconds" \
  "$cameras" "Z:${out//\//\\}" || status=$?
ls "$out"/camera_*.bmp 2>/dev/null || true
[ -s "$out/view.bmp" ] && echo "$out/view.bmp" || { echo "no $out/view.bmp"; status=1; }
for _ in $(seq 1 100); do
  [ -e "$TARN_SOUND_FILE.done" ] && break
  sleep 0.1
done
python3 "$root/tools/raw_to_wav.py" "$TARN_SOUND_FILE" "$out/sound.wav" && echo "$out/sound.wav" || status=1
# The recordings as an independent reader sees them.
for avi in "$out/camera0.avi" "$out/camera0_caption.avi"; do
  [ -s "$avi" ] || { echo "no $avi"; status=1; continue; }
  echo "$avi:"
  ffprobe -v error -show_entries stream=index,codec_type,codec_name,codec_tag_string,width,height,sample_rate,duration,nb_frames \
    -of compact "$avi" || status=1
done
exit $status
