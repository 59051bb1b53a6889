#!/usr/bin/env bash
# Sourced: starts a private Xvfb on a free display and exports DISPLAY;
# tarn_stop_xvfb stops it again. An argument gives the screen depth (24 when
# none).
tarn_start_xvfb() {
  local n depth="${1:-24}"
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "1280x1024x$depth" -nolisten tcp >/dev/null 2>&1 &
    TARN_XVFB_PID=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    # Two scripts may pick the same free number at once: the display is ours
    # only when its lock file names our server.
    if kill -0 "$TARN_XVFB_PID" 2>/dev/null &&
       [ "$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null)" = "$TARN_XVFB_PID" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$TARN_XVFB_PID" 2>/dev/null || true
    wait "$TARN_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}
tarn_stop_xvfb() {
  [ -n "${TARN_XVFB_PID:-}" ] && kill "$TARN_XVFB_PID" 2>/dev/null || true
  [ -n "${TARN_XVFB_PID:-}" ] && wait "$TARN_XVFB_PID" 2>/dev/null || true
}
