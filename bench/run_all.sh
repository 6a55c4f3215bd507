#!/usr/bin/env bash
# Every benchmark, each printing our figure next to a peer measured in the
# same run. Makes the corpus (bench/corpus.sh) when it is missing.
# Usage: bench/run_all.sh [CORPUS-FOLDER [BUILD-FOLDER [WIN-BUILD-FOLDER]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build-bench}
winbuild=${3:-$root/build-win-bench}
[ -f "$corpus/random.bin" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
ninja -C "$build" -j"$(nproc)" >/dev/null

echo "== CRC-32 against zlib"
"$build/bench/crc32_bench"
echo "== LZ decoding against zlib inflate and libdeflate"
"$build/bench/lz_decode_bench" "$corpus"/*
echo "== LZ compression against gzip -9, xz -6, zstd -19"
"$build/bench/lz_ratio_bench" "$corpus"/*
echo "== Filters on executables"
"$build/bench/lz_filter_bench" "$corpus/elf.tar" "$corpus/win32.tar"
echo "== PPM against 7zz and xz -9 (text), order 6 with 16 and 64 MB"
"$build/bench/ppm_bench" -o6 -m16 "$corpus/source.tar"
"$build/bench/ppm_bench" -o6 -m64 "$corpus/source.tar"
echo "== -m5 against -m3 and xz -6, and its extraction time against -m3's (corpus)"
sh "$root/bench/level5.sh" "$corpus" "$build"
echo "== The module: the -m3 installer of the corpus, Linux natively against Windows under Wine"
bash "$root/bench/module_wine.sh" "$corpus" "$build" "$winbuild"
echo "== Decryption against openssl speed"
sh "$root/bench/crypt_bench.sh" "$build"
