#!/usr/bin/env bash
# Fuzzes the Pandoc JSON adapter with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
# Not part of CTest: run it by hand, for as long as you like.
#
#   bash tests/fuzz/run-pandoc-adapter-fuzz.sh [seconds, default 300] [extra libFuzzer options...]
#
# Builds into build-fuzz/ (clang++ and Qt 6 Core from Debian), copies the committed seed corpus into a
# working corpus there, and runs the fuzzer on it with a few jobs. A fault leaves a crash-* file in
# build-fuzz/; replay it with: build-fuzz/pandoc_adapter_fuzz build-fuzz/crash-...
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-fuzz"
seconds="${1:-300}"
shift || true
mkdir -p "$out/corpus"

clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" $(pkg-config --cflags Qt6Core) -fPIC \
  "$root/tests/fuzz/pandoc_adapter_fuzz.cpp" "$root/convert/PandocJsonAdapter.cpp" "$root/convert/JsonTree.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/pandoc_adapter_fuzz"

cp -n "$root"/tests/fuzz/pandoc-adapter-corpus/* "$out/corpus/"
cd "$out"
jobs="${FUZZ_JOBS:-2}"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ./pandoc_adapter_fuzz corpus \
  -dict="$root/tests/fuzz/pandoc-adapter.dict" -max_len=65536 -max_total_time="$seconds" \
  -jobs="$jobs" -workers="$jobs" "$@"
