#!/usr/bin/env bash
# Runs COMMAND and fails unless it exits 0 having printed a line matching
# PATTERN, the line its program prints last: a program that never started
# or was cut short under Wine has been seen to leave status 0 all the same.
# Usage: to-the-end.sh PATTERN COMMAND...
set -uo pipefail
pattern="$1"; shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && ! grep -qE "$pattern" "$log"; then
  echo "run: $(basename "$1") did not run to its end (no line matching '$pattern')" >&2
  status=1
fi
exit "$status"
