#!/usr/bin/env bash
# A command run through to-the-end.sh passes only when it exits 0 having
# printed its last line and every line asked for with --with, and none
# refused with --without; its own failure status is kept.
set -u
end="$(dirname "$0")/../../scripts/to-the-end.sh"
failed=0
expect() {  # STATUS [--with PATTERN | --without PATTERN]... COMMAND...
  local want="$1"; shift
  local with=()
  while [ "$1" = --with ] || [ "$1" = --without ]; do with+=("$1" "$2"); shift 2; done
  "$end" "${with[@]}" '^done: [a-z]+$' "$@" >/dev/null 2>&1
  local got=$?
  if [ "$got" -ne "$want" ]; then echo "FAIL: $* gave $got, expected $want"; failed=1; fi
}
expect 0 echo "done: all"
expect 1 true                                   # status 0, nothing printed
expect 1 echo "not done"                        # status 0, stopped before its last line
expect 3 sh -c 'echo "done: all"; exit 3'       # its own failure wins
expect 1 sh -c 'echo "  done: quoted"'          # the line must begin with it
expect 0 printf 'done: all\r\n'                 # a Windows program's line end
expect 0 --with '^context: ' printf 'context: 3.3\ndone: all\n'
expect 1 --with '^context: ' echo "done: all"   # the further line is missing
expect 1 --with '^context: ' --with '^x$' printf 'context: 3.3\ndone: all\n'
expect 0 --without '^FAILED' printf 'case: ok\ndone: all\n'
expect 1 --without '^FAILED' printf 'done: all\nFAILED case\r\n'  # refused after its last line
expect 1 --with '^context: ' --without '^FAILED' printf 'FAILED case\ndone: all\n'
[ $failed -eq 0 ] && echo "to-the-end check: ok"
exit $failed
