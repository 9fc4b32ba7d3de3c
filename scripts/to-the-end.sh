#!/usr/bin/env bash
# Runs COMMAND and fails unless it exits 0 having printed a line matching
# PATTERN, the line its program prints last or its result line, and a line
# matching each --with PATTERN, and no line matching a --without PATTERN: a
# program that never started or was cut short under Wine has been seen to
# leave status 0 all the same, and a test program prints its count of passed
# cases before the failed ones. Lines are read as a Windows program writes
# them too, ending in CRLF.
# Usage: to-the-end.sh [--with PATTERN | --without PATTERN]... PATTERN COMMAND...
set -uo pipefail
patterns=() refused=()
while :; do
  case "${1:-}" in
    --with) patterns+=("$2"); shift 2 ;;
    --without) refused+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: to-the-end.sh [--with PATTERN | --without PATTERN]... PATTERN COMMAND..." >&2; exit 2; }
patterns=("$1" "${patterns[@]}"); shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
for pattern in "${patterns[@]}"; do
  if ! tr -d '\r' <"$log" | grep -qE -- "$pattern"; then
    echo "run: $(basename "$1") did not run to its end (no line matching '$pattern')" >&2
    exit 1
  fi
done
for pattern in "${refused[@]}"; do
  if tr -d '\r' <"$log" | grep -qE -- "$pattern"; then
    echo "run: $(basename "$1") printed a line matching '$pattern'" >&2
    exit 1
  fi
done
