#!/usr/bin/env bash
# The demo in a Wine prefix of its own whose display is set to 144 DPI: the
# panel's window is at 144 DPI and the run ends without an error.
# Usage: Dpi144.sh BUILD_DIR (inside the virtual display)
set -euo pipefail
build="$1"
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/prefix-beside.sh"
eval "$(sed -n 's/^\(WINE[A-Z]*\)="\([^"$]*\)"$/export \1="\2"/p' "$build/wine-run.sh")"
prefix="$build/wineprefix-144"
prefix_beside "$WINEPREFIX" "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  prefix_gone "$prefix"
}
trap stop EXIT
# Wine's own services start here, with no pipes to hold up ctest.
"$WINELOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p
"$WINELOADER" wineboot </dev/null >/dev/null 2>&1
out=$("$WINELOADER" "$build/bin/demo.exe" --still --frames 3 --picture "$build/demo-144.png")
echo "$out"
grep -q "^window DPI: 144," <<<"$out"
grep -q "^last error: none" <<<"$out"
echo "dpi144 check: ok"
