#!/usr/bin/env bash
# Builds an example from examples/ as a user would, from the kit installed
# into a temporary folder, and runs it under Wine with --check.
# Usage: example.sh BUILD_DIR NAME (run inside the project's Wine set-up)
set -euo pipefail
build="$1"
name="$2"
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/kit" >/dev/null
cmake -S "$top/examples/$name" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$tmp/kit/share/OpenGLLumo/toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$tmp/kit" >/dev/null
cmake --build "$tmp/build" -- --no-print-directory >/dev/null
program=$(find "$tmp/build" -maxdepth 1 -name '*.exe' | head -n 1)
"$build/wine-run.sh" "$program" --check
