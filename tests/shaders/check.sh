#!/usr/bin/env bash
# The build-time shader check: a good shader builds, a bad one fails the
# build with its file and line.
# Usage: check.sh PROJECT_FOLDER
set -uo pipefail
top="$1"
here="$top/tests/shaders"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

build() {  # SHADER: the build's output; its status is the build's
  rm -rf "$tmp/build"
  cmake -S "$here" -B "$tmp/build" -DTOP="$top" -DSHADER="$here/$1" >/dev/null &&
    cmake --build "$tmp/build" 2>&1
}

if ! out=$(build good.frag); then
  echo "good.frag failed the build:"; echo "$out"; exit 1
fi
if out=$(build bad.frag); then
  echo "bad.frag did not fail the build"; exit 1
fi
# glslangValidator names the file, then each error with its line.
if ! grep -q "bad.frag$" <<<"$out" || ! grep -q "ERROR: 0:5: 'assign'" <<<"$out"; then
  echo "the failed build does not name bad.frag line 5:"; echo "$out"; exit 1
fi
echo "shader check: ok"
