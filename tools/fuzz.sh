#!/bin/bash
# Fuzzes a parser of outside files with libFuzzer, AddressSanitizer and UBSan.
# usage: tools/fuzz.sh <target> [seconds]
# targets: the folders of tests/fuzz/ (qsf: layout files, xml: XML tree, ini, reg: .reg store,
# cli: command-line parser, sql: SQL script splitter, cms50f, ri2430, tonara: device read-outs,
# xlsx: workbook reader, gdt: GDT request files)
# Builds the target with clang in build-fuzz/, runs it for the given time (default 60 s) on its
# seed corpus (tests/fuzz/<target>/) plus the inputs it found before (build-fuzz/fuzz-<target>/corpus)
# and leaves crashing inputs in build-fuzz/fuzz-<target>/crashes/. Exit code 0: no crash.
# Copy a crash into tests/fuzz/<target>/ once it is mended: the normal build replays that folder.
set -euo pipefail

target=${1:-}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$target" ] || [ ! -d "$root/tests/fuzz/$target" ]; then
  echo "usage: $0 <target> [seconds]   (targets: $(cd "$root/tests/fuzz" && ls -d */ | tr -d / | tr '\n' ' '))" >&2
  exit 2
fi
exe=${target}_fuzz

build=$root/build-fuzz
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVITALOG_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "$exe"

work=$build/fuzz-$target
mkdir -p "$work/corpus" "$work/crashes"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
"$build/tests/bin/$exe" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/crashes/" -print_final_stats=1 "$work/corpus" "$root/tests/fuzz/$target"
