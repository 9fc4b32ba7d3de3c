#!/usr/bin/env bash
# Builds an example from examples/ as a user would, from an installed kit,
# and runs it under Wine with --check.
# Usage: example.sh BUILD_DIR KIT_DIR NAME (run inside the project's Wine set-up)
set -euo pipefail
build="$1"
kit="$2"
name="$3"
top=$(cd "$(dirname "$0")/.." && pwd)
# Afresh each run, in the build folder: with paths relative to the clone the
# compiler cache serves every clone on the machine.
out="$build/test-examples/$name"
rm -rf "$out"
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$top"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$top/examples/$name" -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$kit/share/OpenGLLumo/toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$kit" "${launcher[@]}" >/dev/null
cmake --build "$out" -- --no-print-directory >/dev/null
program=$(find "$out" -maxdepth 1 -name '*.exe' | head -n 1)
"$build/wine-run.sh" "$program" --check
