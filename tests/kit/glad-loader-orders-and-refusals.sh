#!/usr/bin/env bash
# opengllumo_glad_loader as programs call it: each API it names, with the
# kit's headers before or after glad's, and requests it cannot serve, which
# must stop the configure step with a line naming the function and the fault.
# usage: glad-loader-orders-and-refusals.sh BUILD_DIR
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
toolchain=$(grep -m1 '^CMAKE_TOOLCHAIN_FILE' "$build/CMakeCache.txt" | cut -d= -f2)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# NAME API VERSION SOURCE: a library of one file that must build.
builds() {
  local dir="$tmp/$1"
  mkdir -p "$dir"
  printf '%b' "$4" >"$dir/Program.cpp"
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Program LANGUAGES CXX)
include($top/cmake/OpenGLLumoCoreProfile.cmake)
add_library(program STATIC Program.cpp)
target_compile_features(program PRIVATE cxx_std_20)
target_include_directories(program PRIVATE $top)
opengllumo_glad_loader(program API $2 VERSION $3)
CMAKE
  if ! cmake -S "$dir" -B "$dir/b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$dir/log" 2>&1 ||
     ! cmake --build "$dir/b" >>"$dir/log" 2>&1; then
    fail "$1 does not build:"; grep -m3 -E 'error|Error' "$dir/log"
  fi
}

# NAME TEXT ARGS...: a call that must fail at configure with TEXT, which
# names the function and the argument.
refused() {
  local name="$1" text="$2"; shift 2
  local dir="$tmp/$name"
  mkdir -p "$dir"
  echo 'int main() { return 0; }' >"$dir/Main.cpp"
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Program LANGUAGES CXX)
include($top/cmake/OpenGLLumoCoreProfile.cmake)
add_library(program STATIC Main.cpp)
opengllumo_glad_loader(program $*)
CMAKE
  if cmake -S "$dir" -B "$dir/b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$dir/log" 2>&1; then
    fail "$name: configure accepted '$*'"
    cmake --build "$dir/b" >>"$dir/log" 2>&1 && fail "$name: and the build too" ||
      echo "  (the build stops instead: $(grep -m1 -E 'Error|error' "$dir/log"))"
  elif ! tr -s ' \n' ' ' <"$dir/log" | grep -qF "$text"; then
    fail "$name: configure failed without saying '$text':"; grep -m3 -A2 'Error' "$dir/log"
  fi
}

builds gles2-before-kit gles2 3.0 \
  '#include <glad/gles2.h>\n#include "opengllumo/Topengllumopanel.h"\nint Load() { return gladLoadGLES2(OpenGLLumoGetProc); }\n'
builds kit-before-gles2 gles2 3.0 \
  '#include "opengllumo/Topengllumopanel.h"\n#include <glad/gles2.h>\nint Load() { return gladLoadGLES2(OpenGLLumoGetProc); }\n'
builds gles2-before-platform-header gles2 3.2 \
  '#include <glad/gles2.h>\n#include "platform/PlatformOps.h"\n#include "opengllumo/Topengllumopanel.h"\nint Load() { return gladLoadGLES2(OpenGLLumoGetProc); }\n'
builds platform-header-before-glad gl:core 3.3 \
  '#include "platform/PlatformOps.h"\n#include <glad/gl.h>\n#include "opengllumo/Topengllumopanel.h"\nint Load() { return gladLoadGL(OpenGLLumoGetProc); }\n'
refused no-profile 'opengllumo_glad_loader(program): API gl is not one of' API gl VERSION 3.3
refused unknown-api 'opengllumo_glad_loader(program): API glx2 is not one of' API glx2 VERSION 1.0
refused unknown-version 'opengllumo_glad_loader(program): VERSION 9.9 is not a version of gl' API gl:core VERSION 9.9
refused gl-version-for-gles2 'VERSION 4.5 is not a version of gles2' API gles2 VERSION 4.5
refused bad-version 'opengllumo_glad_loader(program): VERSION three is not a version of gl' API gl:core VERSION three

[ "$failures" -eq 0 ] && echo "glad loader orders and refusals: ok" || { echo "glad loader orders and refusals: $failures failed"; exit 1; }
