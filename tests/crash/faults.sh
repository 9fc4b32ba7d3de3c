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
left=.  # the processes that must be gone after a case: every one of the prefix

# What a run left: nothing, or a failure. LAST, unless empty, is the line it
# prints last: a report is the last word, after what the program printed.
check() {  # NAME STATUS WANT OUTPUT LAST PATTERN...
  local name="$1" status="$2" want="$3" out="$4" last="$5"; shift 4
  [ "$status" = "$want" ] || fail "$name: status $status, expected $want; output: $out"
  [ -z "$last" ] || tr -d '\r' <<<"$out" | grep -v '^$' | tail -n 1 | grep -qE "$last" ||
    fail "$name: the last line does not match '$last' in: $out"
  shift
  local pattern
  for pattern in "$@"; do
    tr -d '\r' <<<"$out" | grep -qE "$pattern" || fail "$name: no line matching '$pattern' in: $out"
  done
  local rest
  rest=$(wine_processes "$LUMO_WINEPREFIX" | grep -iE "$left")
  [ -z "$rest" ] || fail "$name: Wine processes left: $rest"
  echo "$name: status $status: $(grep -E "${last:-$1}" <<<"$out" | head -1)"
}

# NAME STATUS LAST PATTERN... -- COMMAND...: a hang shows as status 124 from the outer limit.
expect() {
  local name="$1" want="$2" patterns=(); shift 2
  while [ "$1" != -- ]; do patterns+=("$1"); shift; done
  shift
  local out status
  out=$(timeout 60 "$@" 2>&1)
  status=$?
  check "$name" "$status" "$want" "$out" "${patterns[@]}"
}

# NAME PATTERN COMMAND...: COMMAND, which runs crash.exe hang, is stopped by a
# time limit from outside once the program hangs, as `timeout` stops it at
# its limit (SIGALRM is that limit striking); status 124.
expect_stopped() {
  local name="$1" pattern="$2"; shift 2
  local log="$tmp/$name.log"
  : >"$log"
  timeout 60 "$@" >"$log" 2>&1 &
  local limit=$!
  until grep -q "^crash: hang" "$log" || ! kill -0 "$limit" 2>/dev/null; do sleep 0.1; done
  kill -ALRM "$limit" 2>/dev/null
  wait "$limit"
  check "$name" "$?" 124 "$(cat "$log")" "" "$pattern"
}

at='at 0+ \(no module\), called from [0-9A-Fa-fx]+ \(crash\.exe\+0x[0-9a-f]+\)'
null="^Unhandled exception C0000005 \(access violation executing address 0+\) $at; the program ends\.$"
# What the program printed before the fault is handed on, before the report.
printed() { echo "^crash: $1 \(a TObject program\)$"; }

# Each fault inside one session of the prefix, as ctest runs programs: the
# program ends, and no process of it is left while the session goes on.
if [ "${2:-}" = --in-session ]; then
  left='crash\.exe'
  run=("$build/wine-run.sh" "$crash")
  expect "null call" 5 "$null" "$(printed null-call)" -- "${run[@]}" null-call
  expect "null call in a thread" 5 "$null" "$(printed null-call-thread)" -- "${run[@]}" null-call-thread
  expect "null call while another thread holds standard output" 5 "$null" "$(printed null-call-locked)" -- \
    "${run[@]}" null-call-locked
  expect "write through null" 5 "^Unhandled exception C0000005 \(access violation writing address 0+\) at [0-9A-Fa-f]+ \(crash\.exe\+0x[0-9a-f]+\); the program ends\.$" \
    "$(printed write-null)" -- "${run[@]}" write-null
  expect "stack overflow" 253 "^Unhandled exception C00000FD \(stack overflow\) at [0-9a-f]+; the program ends\.$" -- \
    "${run[@]}" overflow
  expect "uncaught C++ exception" 3 "^Unhandled exception EConvertError: 'x' is not a valid integer value; the program ends\.$" \
    "$(printed throw)" -- "${run[@]}" throw
  exit $failed
fi

# The prefix first, which takes longer than a hang is given; once made, a
# run of nothing would only start and end Wine for nothing.
[ -f "$LUMO_WINEPREFIX/.lumo-ready" ] || "$build/lumo-run" --session true || fail "no Wine prefix"
session=("$top/scripts/with-wine.sh" "$build")
out=$(timeout 120 "${session[@]}" "$0" "$1" --in-session 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] && [ "$(grep -c ": status " <<<"$out")" -eq 6 ] || fail "the faults in one session: status $status"
# The session ends with nothing of the prefix left.
rest=$(wine_processes "$LUMO_WINEPREFIX")
[ -z "$rest" ] || fail "the faults in one session: Wine processes left: $rest"
session+=("$build/wine-run.sh" "$crash")
# Outside a session wine-run.sh is lumo-run itself (exec), so one run checks both.
expect "one program through wine-run.sh and lumo-run" 5 "$null" "$(printed null-call)" -- \
  "$build/wine-run.sh" "$crash" null-call
expect "own time limit" 124 "^lumo-run: .*crash\.exe stopped at its time limit of 1 s$" -- \
  "$build/lumo-run" --timeout 1 "$crash" hang
expect_stopped "outer time limit, one program" "^crash: hang" "$build/lumo-run" "$crash" hang
expect_stopped "outer time limit, session" "^crash: hang" "${session[@]}" hang
cp "$crash" "$tmp/"
expect "missing module" 53 "^lumo-run: .*crash\.exe could not start: a module it needs is missing$" \
  "rtl100\.bpl.*not found" -- "$build/lumo-run" "$tmp/crash.exe"
[ $failed -eq 0 ] && echo "unhandled faults check: ok"
exit $failed
