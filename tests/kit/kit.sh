#!/usr/bin/env bash
# The kit alone builds and runs a program: examples/minimal, whose
# CMakeLists.txt is the one the documentation shows, is built from the kit
# installed for this run (tests/kit/install.sh) and run with the kit's runner
# in the kit's own Wine prefix. A program built the same way that calls through a
# null pointer ends at once with a message and a failing status, and no
# Wine process of the prefix is left.
# Usage: kit.sh KIT_DIR
set -uo pipefail
kit="$1"
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/wine-processes.sh"
# The kit's runner makes a display of its own for each program, as outside
# the tree; so this run needs none of the shared desktop's time.
unset DISPLAY
# Beside the kit, afresh each run: with paths relative to the clone the
# compiler cache serves every clone on the machine.
tmp="$(dirname "$kit")/test-kit-programs"
rm -rf "$tmp" && mkdir -p "$tmp" || exit 1
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$top"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# SOURCE NAME: configured and built with the lines the documentation gives.
build_program() {
  cmake -S "$1" -B "$tmp/build-$2" -DCMAKE_PREFIX_PATH="$kit" \
    -DCMAKE_TOOLCHAIN_FILE="$kit/share/OpenGLLumo/toolchain.cmake" "${launcher[@]}" >/dev/null &&
    cmake --build "$tmp/build-$2" -- --no-print-directory >/dev/null
}
cp -r "$top/examples/minimal" "$tmp/minimal"
cp -r "$top/examples/minimal" "$tmp/null-call"
cp "$top/tests/kit/NullCall.cpp" "$tmp/null-call/Main.cpp"
cp -r "$top/examples/minimal" "$tmp/first-exception"
cp "$top/tests/kit/EndOnFirstException.cpp" "$tmp/first-exception/Main.cpp"
# A program in a folder below the one that finds the package gets its modules too.
mkdir -p "$tmp/nested/app"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(Nested LANGUAGES CXX RC)\nfind_package(OpenGLLumo CONFIG REQUIRED)\nadd_subdirectory(app)\n' \
  >"$tmp/nested/CMakeLists.txt"
sed -n '/^add_executable/,$p' "$top/examples/minimal/CMakeLists.txt" >"$tmp/nested/app/CMakeLists.txt"
cp "$top/examples/minimal"/*.cpp "$top/examples/minimal"/*.h "$top/examples/minimal"/*.rc "$top/examples/minimal"/*.dfm "$tmp/nested/app/"
# Side by side: most of a build is its configuring, which waits on the
# compiler's checks one at a time.
declare -A builds
for program in minimal null-call first-exception nested; do
  build_program "$tmp/$program" "$program" &
  builds[$program]=$!
done
for program in minimal null-call first-exception nested; do
  wait "${builds[$program]}" || fail "the $program program does not build"
done
[ $failed -eq 0 ] || exit 1
for module in "$kit"/bin/*.bpl "$kit"/bin/*.dll; do
  [ -f "$tmp/build-nested/app/$(basename "$module")" ] || fail "nested: $(basename "$module") is not beside the program"
done

prefix="$kit/var/wineprefix"

out=$("$kit/bin/lumo-run" "$tmp/build-minimal/minimal.exe" --check 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] && grep -q "^minimal check: ok" <<<"$out" || fail "minimal: status $status"
[ -d "$prefix/drive_c" ] || fail "the kit's runner made no prefix of its own at $prefix"
rest=$(wine_processes "$prefix")
[ -z "$rest" ] || fail "Wine processes left after minimal: $rest"

# The prefix is made now; a hang shows as the outer limit's status 124.
start=$SECONDS
out=$(timeout 60 "$kit/bin/lumo-run" "$tmp/build-null-call/minimal.exe" 2>&1)
status=$?
echo "$out"
echo "null call: status $status after $((SECONDS - start)) s"
[ $status -ne 0 ] && [ $status -ne 124 ] || fail "null call: status $status"
grep -qE "^Unhandled exception C0000005 \(access violation executing address 0+\) at 0+ \(no module\), called from .*\(minimal\.exe\+0x" <<<"$out" ||
  fail "null call: no report of what and where"
grep -q "^null call: the form is shown" <<<"$out" || fail "null call: what it printed before the fault is lost"
rest=$(wine_processes "$prefix")
[ -z "$rest" ] || fail "Wine processes left: $rest"
# A fault in every paint, and a program that ends on the first: one report
# naming the caller of the null call by module and offset, and status 1.
out=$(timeout 60 "$kit/bin/lumo-run" "$tmp/build-first-exception/minimal.exe" 2>&1)
status=$?
echo "$out"
[ $status -eq 1 ] || fail "first exception: status $status"
reports=$(grep -c "Access violation" <<<"$out")
[ "$reports" -eq 1 ] || fail "first exception: $reports reports"
grep -qE "^TApplication: Access violation at 0+ \(no module\), called from [0-9A-Fa-f]+ \([A-Za-z0-9_.]+\+0x[0-9a-f]+\): execution of address 0+" <<<"$out" ||
  fail "first exception: the report does not say where"
[ $failed -eq 0 ] && echo "kit check: ok"
exit $failed
