#!/usr/bin/env bash
# Builds and runs the archive benchmark through Wine against the test server.
#   tools/bench_archive/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_BUILD:-$root/build}"
TARN_BUILD="$build" bash "$root/tools/build.sh" >/dev/null
cd "$build/bin"
"$root/tools/with-testserver.sh" "$root/tools/wine-run.sh" "$build/bin/bench_archive.exe" "$@"
