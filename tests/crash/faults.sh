#!/usr/bin/env bash
# A fault nothing handles ends the program at once, saying what and where,
# with a failing status; a program that cannot start names the missing
# module; a run stopped by a time limit, its own or one from outside, leaves
# no Wine process. In a prefix of its own (made once in the build), so that
# ending every Wine process there touches no other run.
# Usage: faults.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/wine-processes.sh"
export LUMO_WINEPREFIX="$build/wineprefix-faults"
crash="$build/bin/crash.exe"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# NAME STATUS PATTERN COMMAND...: a hang shows as status 124 from the outer limit.
expect() {
  local name="$1" want="$2" pattern="$3"; shift 3
  local out status start=$SECONDS
  out=$(timeout 60 "$@" 2>&1)
  status=$?
  local took=$((SECONDS - start))
  [ "$status" = "$want" ] || fail "$name: status $status, expected $want; output: $out"
  grep -qE "$pattern" <<<"$out" || fail "$name: no line matching '$pattern' in: $out"
  local rest
  rest=$(wine_processes "$LUMO_WINEPREFIX")
  [ -z "$rest" ] || fail "$name: Wine processes left: $rest"
  echo "$name: status $status after ${took} s: $(grep -E "$pattern" <<<"$out" | head -1)"
}

# The prefix first, which takes longer than a hang is given.
"$build/lumo-run" --session true || fail "no Wine prefix"

session=("$top/scripts/with-wine.sh" "$build" "$build/wine-run.sh" "$crash")
at='at 0+ \(no module\), called from [0-9A-Fa-fx]+ \(crash\.exe\+0x[0-9a-f]+\)'
expect "null call" 5 "^Unhandled exception C0000005 \(access violation executing address 0+\) $at; the program ends\.$" \
  "${session[@]}" null-call
expect "null call in a thread" 5 "^Unhandled exception C0000005 \(access violation executing address 0+\) $at" \
  "${session[@]}" null-call-thread
expect "write through null" 5 "^Unhandled exception C0000005 \(access violation writing address 0+\) at [0-9A-Fa-f]+ \(crash\.exe\+0x[0-9a-f]+\); the program ends\.$" \
  "${session[@]}" write-null
expect "stack overflow" 253 "^Unhandled exception C00000FD \(stack overflow\) at [0-9a-f]+; the program ends\.$" \
  "${session[@]}" overflow
expect "uncaught C++ exception" 3 "^Unhandled exception EConvertError: 'x' is not a valid integer value; the program ends\.$" \
  "${session[@]}" throw
expect "one program, null call" 5 "^Unhandled exception C0000005" "$build/lumo-run" "$crash" null-call
expect "one program through wine-run.sh" 5 "^Unhandled exception C0000005" "$build/wine-run.sh" "$crash" null-call
expect "own time limit" 124 "^lumo-run: .*crash\.exe stopped at its time limit of 3 s$" \
  "$build/lumo-run" --timeout 3 "$crash" hang
expect "outer time limit, one program" 124 "^crash: hang" timeout 8 "$build/lumo-run" "$crash" hang
expect "outer time limit, session" 124 "^crash: hang" timeout 8 "${session[@]}" hang
cp "$crash" "$tmp/"
expect "missing module" 53 "rtl100\.bpl.*not found" "$build/lumo-run" "$tmp/crash.exe"
expect "missing module, said by the runner" 53 "^lumo-run: .*crash\.exe could not start: a module it needs is missing$" \
  "$build/lumo-run" "$tmp/crash.exe"
exit $failed
