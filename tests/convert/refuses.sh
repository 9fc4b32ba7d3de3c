#!/usr/bin/env bash
# dfmconvert refuses a form the binary form cannot carry: a message naming
# the component and the reason, a failing status, and no output file (an
# existing one is left as it was).
# Usage: refuses.sh BUILD_DIR (run inside the project's Wine set-up)
set -uo pipefail
build="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'object A: T%s\r\nend\r\n' "$(printf 'x%.0s' $(seq 239))" >"$tmp/long.dfm"
for existing in no yes; do
  rm -f "$tmp/long.bin"
  [ $existing = yes ] && echo kept >"$tmp/long.bin"
  "$build/wine-run.sh" "$build/bin/dfmconvert.exe" -b "$tmp/long.dfm" "$tmp/long.bin" 2>"$tmp/err"
  status=$?
  [ $status -eq 1 ] || fail "status $status with an existing output: $existing"
  grep -q 'Error writing A: a class name of 240 characters reads as the flags' "$tmp/err" || fail "message: $(cat "$tmp/err")"
  if [ $existing = yes ]; then
    [ "$(cat "$tmp/long.bin")" = kept ] || fail "the existing output changed"
  else
    [ ! -e "$tmp/long.bin" ] || fail "an output file was left"
  fi
  [ -z "$(ls "$tmp" | grep part)" ] || fail "a partial file was left"
done
echo "dfmconvert refuses what the binary form cannot carry: ok"
