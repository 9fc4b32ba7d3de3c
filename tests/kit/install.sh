#!/usr/bin/env bash
# Installs the kit afresh for the tests that build from it, once per ctest
# run (the fixture kit_install): what a previous run left there plays no part.
# Usage: install.sh BUILD_DIR KIT_DIR
set -euo pipefail
build="$1"
kit="$2"
rm -rf "$kit"
cmake --install "$build" --prefix "$kit" >/dev/null
[ -f "$kit/share/OpenGLLumo/OpenGLLumoConfig.cmake" ] || { echo "install: no package file in $kit" >&2; exit 1; }
echo "kit installed: $kit"
