#!/usr/bin/env bash
# Runs every fuzz target at once for SECONDS (default 60): the form-file
# format targets natively with clang (libFuzzer, address and undefined-behaviour
# sanitizers), and FuzzComponents, which reads form files into components, as
# a Windows program under Wine with its own coverage-guided loop (undefined-
# behaviour traps and bounds checks). Each target starts from its minimized
# corpus in tests/fuzz/corpus/TARGET and the hand-written seeds (the native
# ones with the text form's words, tests/fuzz/form.dict); afterwards its
# corpus is minimized again in the build, and with --keep its small inputs are
# copied into the tree.
# --replay runs each input of the kept corpora and the seeds once, mutating
# nothing and keeping nothing (the ctest run, which must give the same answer
# every time).
# Target names (FuzzText, FuzzBinary, FuzzRoundTrip, FuzzComponents) run only
# those.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...] [--keep] [--replay]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each target with the hand-written seed folders it starts from.
names=(FuzzText FuzzBinary FuzzRoundTrip FuzzComponents)
declare -A seeds=([FuzzText]=text [FuzzBinary]=binary [FuzzRoundTrip]="text binary" [FuzzComponents]="components text")
seconds=60 keep= replay= only=()
for a in "$@"; do
  case "$a" in
    --keep) keep=1 ;;
    --replay) replay=1 ;;
    Fuzz*) [ -n "${seeds[$a]:-}" ] || { echo "fuzz: no target '$a' (${names[*]})" >&2; exit 2; }; only+=("$a") ;;
    *[!0-9]*|"") echo "fuzz: unknown argument '$a' (SECONDS, a target name, --keep, --replay)" >&2; exit 2 ;;
    *) seconds="$a" ;;
  esac
done
[ ${#only[@]} -eq 0 ] || names=("${only[@]}")
build="${BUILD_DIR:-$top/build}"
case "$build" in /*) ;; *) build="$top/$build" ;; esac
out="${FUZZ_DIR:-$build/fuzz}"
case "$out" in /*) ;; *) out="$top/$out" ;; esac
mkdir -p "$out/obj"

# libFuzzer's runtime is only a recommendation of clang's package, so it is
# asked for by name.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: installing clang and libFuzzer" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang libclang-rt-dev >/dev/null
fi

flags=(-std=c++20 -g -O1 -I"$top" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
objects=()
for src in "$top"/vcl/streaming/*.cpp; do
  obj="$out/obj/$(basename "$src" .cpp).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$top/vcl/streaming" "$top/vcl/System.h" -newer "$obj" -name '*.h')" ]; then
    clang++ "${flags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
native() {  # NAME: builds the native target, prints its command
  local exe="$out/$1"
  if [ ! -x "$exe" ] || [ "$top/tests/fuzz/$1.cpp" -nt "$exe" ] || [ -n "$(find "${objects[@]}" -newer "$exe")" ]; then
    clang++ "${flags[@]}" "$top/tests/fuzz/$1.cpp" "${objects[@]}" -o "$exe"
  fi
  echo "$exe"
}

# The Windows target comes from the project's build; paths given to it are
# Wine's view of the same files.
cmake --build "$build" --target FuzzComponents -- --no-print-directory >/dev/null
wine_run() { "$build/wine-run.sh" "$build/bin/FuzzComponents.exe" "$@"; }
wine_path() { echo "Z:$1"; }
if [ -z "${FUZZ_IN_WINE:-}" ]; then
  # Outside a Wine session (./run fuzz), this script runs itself inside one.
  export FUZZ_IN_WINE=1
  exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" "$top/scripts/with-wine.sh" "$build" "$0" "$@"
fi

# Runs each kept and seed input once, from a fresh copy: what was found by
# earlier runs in the build folder plays no part.
replay_inputs() {  # NAME SEEDS...
  local name="$1"; shift
  local corpus="$out/replay-$name" cmd conv=echo
  rm -rf "$corpus" && mkdir -p "$corpus"
  for seeds in "$name" "$@"; do cp "$top/tests/fuzz/corpus/$seeds"/* "$corpus"/ 2>/dev/null || true; done
  if [ "$name" = FuzzComponents ]; then
    wine_run "$(wine_path "$corpus")" -max_total_time=0 -max_len=8192 >"$out/$name.replay.log" 2>&1
  else
    "$(native "$name")" "$corpus" -runs=0 -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$out/$name-" >"$out/$name.replay.log" 2>&1
  fi || { echo "fuzz: $name fails on a kept input:" >&2; tail -40 "$out/$name.replay.log" >&2; return 1; }
  grep -q "^Done [0-9]* runs" "$out/$name.replay.log" || { echo "fuzz: $name did not run to its end" >&2; return 1; }
  echo "fuzz: $name: replayed $(ls "$corpus" | wc -l) kept and seed inputs" >&2
}

run() {  # NAME SEEDS...: fuzzes, then minimizes the corpus
  local name="$1"; shift
  if [ -n "$replay" ]; then replay_inputs "$name" "$@"; return; fi
  local corpus="$out/corpus-$name" kept="$top/tests/fuzz/corpus/$name"
  mkdir -p "$corpus"
  for seeds in "$name" "$@"; do cp -n "$top/tests/fuzz/corpus/$seeds"/* "$corpus"/ 2>/dev/null || true; done
  local cmd conv=echo time="$seconds" dict=()
  if [ "$name" = FuzzComponents ]; then cmd=(wine_run); conv=wine_path; else cmd=("$(native "$name")"); dict=(-dict="$top/tests/fuzz/form.dict"); fi
  "${cmd[@]}" "$($conv "$corpus")" "${dict[@]}" -max_total_time="$time" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$($conv "$out/$name-")" >"$out/$name.log" 2>&1 ||
    { echo "fuzz: $name found something:" >&2; tail -40 "$out/$name.log" >&2; return 1; }
  grep -q "^Done [0-9]* runs" "$out/$name.log" || { echo "fuzz: $name did not run to its end" >&2; return 1; }
  rm -rf "$corpus.min" && mkdir -p "$corpus.min"
  "${cmd[@]}" -merge=1 "$($conv "$corpus.min")" "$($conv "$corpus")" >"$out/$name.merge.log" 2>&1
  rm -rf "$corpus" && mv "$corpus.min" "$corpus"
  local runs
  runs=$(grep -oE "Done [0-9]+ runs|stat::number_of_executed_units: *[0-9]+" "$out/$name.log" | grep -oE "[0-9]+" | tail -1)
  echo "fuzz: $name: ${time}s, ${runs:-?} executions, minimized corpus $(ls "$corpus" | wc -l) inputs, $(cat "$corpus"/* 2>/dev/null | wc -c) bytes" >&2
  # The tree keeps the inputs of up to 512 bytes: most of the coverage, little of the size.
  if [ -n "$keep" ]; then
    rm -rf "$kept" && mkdir -p "$kept" && find "$corpus" -type f -size -513c -exec cp {} "$kept"/ \;
  fi
}

# Every target at once, each at the lowest priority, so that builds keep theirs.
pids=()
# shellcheck disable=SC2086  # the seed folders are words
for name in "${names[@]}"; do run "$name" ${seeds[$name]} & pids+=($!); done
status=0
for i in "${!pids[@]}"; do wait "${pids[$i]}" || { echo "fuzz: ${names[$i]} failed" >&2; status=1; }; done
[ $status -eq 0 ] && echo "fuzz: every target ran to its end"
exit $status
