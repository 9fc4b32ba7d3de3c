#!/usr/bin/env bash
# The quick sweep in PARTS processes at once, one a core: each fails every
# PARTSth point. Each part must end with status 0 and its result line; the
# last line sums them in the sweep's own words.
# Usage: parts.sh BUILD_DIR PARTS (inside the project's Wine session)
set -uo pipefail
build="$1"
parts="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pids=()
for k in $(seq 1 "$parts"); do
  "$build/wine-run.sh" "$build/bin/sweep.exe" --quick --part "$k/$parts" >"$tmp/$k.log" 2>&1 &
  pids+=($!)
done
failed=0 points=0 survived=0
for k in $(seq 1 "$parts"); do
  wait "${pids[$((k - 1))]}"
  status=$?
  echo "--- part $k of $parts: status $status"
  sed "s/^/  /" "$tmp/$k.log"  # only the sum below begins a line with the result
  line=$(tr -d '\r' <"$tmp/$k.log" | grep -E '^failure points: [1-9][0-9]*, survived: [0-9]+, leaked: 0$')
  if [ "$status" -ne 0 ] || [ -z "$line" ]; then
    failed=1
    continue
  fi
  points=$((points + $(sed -E 's/^failure points: ([0-9]+),.*/\1/' <<<"$line")))
  survived=$((survived + $(sed -E 's/.*survived: ([0-9]+),.*/\1/' <<<"$line")))
done
[ $failed -eq 0 ] || exit 1
echo "failure points: $points, survived: $survived, leaked: 0"
