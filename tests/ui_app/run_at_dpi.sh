#!/bin/bash
# Runs a Windows test program in a second Wine prefix whose system DPI is $1.
set -euo pipefail
dpi="$1"; shift
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
source "$ROOT/scripts/wine-env.sh" "$ROOT/build/wineprefix-dpi$dpi"
wine_prepare_prefix
if [ ! -f "$WINEPREFIX/.dpi-$dpi" ]; then
  wine_set_dpi "$dpi"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.dpi-$dpi"
fi
export TARVENDO_EXPECT_DPI="$dpi"
status=0
wine "$@" </dev/null || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
