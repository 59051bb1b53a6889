#!/usr/bin/env bash
# Runs a Windows program of this build under Wine with the build's own prefix:
# a 32-bit prefix under <build>/wine, made offline on first use, no debug
# output, a fixed time zone and English locale, and an ALSA file sink for sound
# (HOME points at a folder whose .asoundrc sends the default device to a raw
# file at real pace; TARN_SOUND_FILE names it).
set -euo pipefail
prog="$1"; shift

# The build folder is the first parent of the program that holds CMakeCache.txt.
build="${TARN_BUILD_DIR:-}"
if [ -z "$build" ]; then
  d="$(cd "$(dirname "$prog")" && pwd)"
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d="$(dirname "$d")"; done
  if [ "$d" = "/" ]; then
    echo "wine-run.sh: $prog is not inside a build folder; set TARN_BUILD_DIR" >&2
    exit 2
  fi
  build="$d"
fi

export WINEPREFIX="${TARN_WINEPREFIX:-$build/wine/prefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=d;mshtml=d}"
export TZ="${TZ:-UTC}"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export HOME="$build/wine/home"
export TARN_SOUND_FILE="${TARN_SOUND_FILE:-$build/wine/sound.raw}"

mkdir -p "$HOME" "$(dirname "$WINEPREFIX")"
# The file plugin pipes the stream through tools/sound_sink.py, which takes it
# at real pace (ALSA's null device alone would swallow it at once, and play
# cursors would race ahead of the clock).
sink="$(cd "$(dirname "$0")" && pwd)/sound_sink.py"
asoundrc="pcm.!default {
  type file
  slave.pcm \"null\"
  file \"|exec python3 '$sink' %r %c %b %f\"
  format \"raw\"
}"
if [ "$(cat "$HOME/.asoundrc" 2>/dev/null)" != "$asoundrc" ]; then
  printf '%s\n' "$asoundrc" > "$HOME/.asoundrc.tmp.$$"
  mv "$HOME/.asoundrc.tmp.$$" "$HOME/.asoundrc"
fi

# Make the prefix once; parallel tests wait for the first one.
if [ ! -f "$WINEPREFIX/.tarn-ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tarn-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      # A crash ends the program instead of waiting in the debugger.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1 || true
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1 || true
      # DirectDraw on the CPU, whatever OpenGL or Vulkan the machine has:
      # the display tests expect what that renderer offers (no overlays, no
      # YV12 conversion).
      wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.tarn-ready"
    fi
  ) 9>"$build/wine/.prefix.lock"
fi

exec wine "$prog" "$@"
