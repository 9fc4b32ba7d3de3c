#!/usr/bin/env bash
# Runs one Windows program in a virtual display and a Wine prefix of its own
# (tests/support/prefix-beside.sh), with a temporary folder of its own, so
# that it shares no focus, foreground, capture or wineserver with the programs
# ctest runs beside it, nor a temporary file name. The prefix goes afterwards.
# Usage: apart.sh BUILD_DIR NAME PROGRAM.exe [ARGS...]
set -uo pipefail
build="$1" name="$2"; shift 2
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/prefix-beside.sh"
source=$(realpath -m "${LUMO_WINEPREFIX:-$build/wineprefix}")
prefix="$build/wineprefix-apart-$name"
# The run's own prefix is made (once) by a run of nothing.
[ -f "$source/.lumo-ready" ] || LUMO_WINEPREFIX="$source" "$build/lumo-run" --session true || exit 1
prefix_beside "$source" "$prefix" || { echo "apart: could not make $prefix" >&2; exit 1; }
folder="$source/drive_c/users/root/Temp/apart-$name"
trap 'prefix_gone "$prefix"; rm -rf "$prefix.runs" "$folder"' EXIT
rm -rf "$folder" && mkdir -p "$folder" || exit 1
# As the registry file writes it, backslashes doubled; once more for sed.
temp='C:\\users\\root\\Temp\\apart-'"$name"
sed -i -E "s/^\"(TEMP|TMP)\"=\".*\"$/\"\\1\"=\"${temp//\\/\\\\}\"/" "$prefix/user.reg"
[ "$(grep -cxF -e "\"TEMP\"=\"$temp\"" -e "\"TMP\"=\"$temp\"" "$prefix/user.reg")" -eq 2 ] ||
  { echo "apart: no temporary folder of its own in $prefix" >&2; exit 1; }
touch "$prefix/.lumo-ready"
# No display: lumo-run makes one of its own.
env -u DISPLAY -u LUMO_SESSION LUMO_WINEPREFIX="$prefix" "$build/lumo-run" "$@"
