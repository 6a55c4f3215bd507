#!/usr/bin/env bash
# Every benchmark, each printing our figure next to a peer measured in the
# same run. Makes the corpus (bench/corpus.sh) when it is missing.
# Usage: bench/run_all.sh [CORPUS-FOLDER [BUILD-FOLDER]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build-bench}
[ -f "$corpus/random.bin" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
ninja -C "$build" -j"$(nproc)" >/dev/null

echo "== CRC-32 against zlib"
"$build/bench/crc32_bench"
echo "== LZ decoding against zlib inflate"
"$build/bench/lz_decode_bench" "$corpus"/*
echo "== LZ compression against gzip -9, xz -6, zstd -19"
"$build/bench/lz_ratio_bench" "$corpus"/*
echo "== Filters on executables"
"$build/bench/lz_filter_bench" "$corpus/elf.tar" "$corpus/win32.tar"
echo "== PPM against 7zz and xz -9 (text)"
"$build/bench/ppm_bench" "$corpus/source.tar"
echo "== Decryption against openssl speed"
sh "$root/bench/crypt_bench.sh" "$build"
