#!/usr/bin/env bash
# Starts the Python test recording server on a free loopback port, runs the
# given command with TARN_TEST_SERVER_PORT set, then stops the server.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
portfile="$(mktemp)"
python3 "$here/testserver/testserver.py" --port 0 --port-file "$portfile" \
  ${TARN_TEST_SERVER_ARGS:-} >"$portfile.log" 2>&1 &
server=$!
cleanup() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$portfile" "$portfile.log"; }
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -s "$portfile" ] && break
  sleep 0.1
done
if [ ! -s "$portfile" ]; then
  echo "test server did not start:"; cat "$portfile.log"; exit 1
fi
export TARN_TEST_SERVER_PORT="$(cat "$portfile")"
"$@"
