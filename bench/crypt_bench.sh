#!/bin/sh
# Decryption benchmark next to OpenSSL in one run: builds crypt_bench in
# build-bench (or the build folder given) and hands it OpenSSL's figures for
# 16 KB buffers (openssl prints 1000s of bytes per second).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 crypt_bench >/dev/null
speed() { openssl speed -seconds 2 -bytes 16384 "$@" 2>/dev/null | awk '/16384 bytes/ { getline; sub(/k$/, "", $NF); printf "%.0f\n", $NF * 1000 }'; }
aes=$(speed -evp aes-128-cbc -decrypt)
sha=$(speed sha1)
"$build/bench/crypt_bench" "${aes:-0}" "${sha:-0}"
