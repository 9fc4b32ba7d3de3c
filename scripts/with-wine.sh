#!/usr/bin/env bash
# Inside the virtual display: runs COMMAND with the project's Wine prefix
# ready (made once) and one wineserver kept warm for the whole command, so
# that each program starts in 0.05 s instead of 0.5 s; afterwards, and when
# stopped, every Wine process of the prefix is ended (see cmake/lumo-run.in).
# Usage: with-wine.sh BUILD_DIR COMMAND...
set -uo pipefail
build="$1"; shift
exec "$build/lumo-run" --session "$@"
