#!/usr/bin/env bash
# with-xvfb.sh <depth> <name> <command...>: runs a test program under Wine on
# an Xvfb of its own with the given screen depth. The program gets a Wine
# prefix of its own as well (<build>/wine/prefix-<name>): one prefix's
# desktop lives on one X display.
set -euo pipefail
depth="$1"; name="$2"; shift 2
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb.sh"
tarn_start_xvfb "$depth"
trap tarn_stop_xvfb EXIT
build="${TARN_BUILD_DIR:?TARN_BUILD_DIR names the build folder}"
export TARN_WINEPREFIX="$build/wine/prefix-$name"
status=0
"$here/wine-run.sh" "$@" || status=$?
# The prefix's own server ends by itself once its programs are gone.
WINEPREFIX="$TARN_WINEPREFIX" wineserver -w || true
exit $status
