#!/usr/bin/env bash
# A program run apart (tests/support/apart.sh) that ctest stops at its time
# limit, which ends the whole process tree at once with SIGKILL, leaves no
# Wine process of its prefix once the next run of the same entry is done,
# and no prefix, temporary folder or server folder of its own after that run.
# Usage: apart-stopped.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/wine-processes.sh"
name=apart-stopped-probe
prefix="$build/wineprefix-apart-$name"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

setsid "$top/tests/support/apart.sh" "$build" "$name" "$build/bin/crash.exe" hang >"$log" 2>&1 &
leader=$!
for _ in $(seq 600); do grep -q "^crash: hang" "$log" && break; sleep 0.1; done
grep -q "^crash: hang" "$log" || fail "the program did not start: $(cat "$log")"
# The folder its wineserver keeps in the temporary directory, by the prefix's device and inode.
server=$(printf 'server-%s-%x' $(stat -c '%D %i' "$prefix"))
kill -KILL -- -"$leader"
wait "$leader" 2>/dev/null
# The next run of the same entry, which ends normally.
"$top/tests/support/apart.sh" "$build" "$name" "$build/bin/crash.exe" >/dev/null 2>&1
rest=$(wine_processes "$prefix")
[ -z "$rest" ] || fail "Wine processes of $prefix left after the next run: $rest"
[ ! -e "$prefix" ] || fail "$prefix left after the next run"
[ ! -e "$build/wineprefix/drive_c/users/root/Temp/apart-$name" ] || fail "its temporary folder left"
left=$(ls -d "${TMPDIR:-/tmp}"/wine-*/"$server" 2>/dev/null)
[ -z "$left" ] || fail "the stopped run's server folder left: $left"
# What the probe itself leaves is ended here, not by the next probe.
[ -z "$rest" ] || WINEPREFIX="$prefix" wineserver -k 2>/dev/null
[ $failed -eq 0 ] && echo "apart stopped check: ok"
exit $failed
