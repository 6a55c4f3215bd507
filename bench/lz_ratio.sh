#!/bin/sh
# LZ compression next to gzip -9, xz -6 and zstd -19 on the benchmark corpus:
# makes the corpus (bench/corpus.sh) in CORPUS-FOLDER if it is not there,
# builds lz_ratio_bench in build-bench (or the build folder given) and runs it.
# Usage: bench/lz_ratio.sh [CORPUS-FOLDER [BUILD-FOLDER]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build-bench}
[ -f "$corpus/random.bin" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 lz_ratio_bench >/dev/null
"$build/bench/lz_ratio_bench" "$corpus"/*
