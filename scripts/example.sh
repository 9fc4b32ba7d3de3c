#!/usr/bin/env bash
# Builds an example from examples/ as a user would, from an installed kit,
# and runs it under Wine with --check.
# Usage: example.sh BUILD_DIR KIT_DIR NAME (run inside the project's Wine set-up)
set -euo pipefail
build="$1"
kit="$2"
name="$3"
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake -S "$top/examples/$name" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$kit/share/OpenGLLumo/toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$kit" >/dev/null
cmake --build "$tmp/build" -- --no-print-directory >/dev/null
program=$(find "$tmp/build" -maxdepth 1 -name '*.exe' | head -n 1)
"$build/wine-run.sh" "$program" --check
