#!/usr/bin/env bash
# Builds the Linux configuration (build/) and the Windows i686 one (build-win/).
# Usage: scripts/build.sh [linux|windows|all]
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
jobs=$(nproc)

if [ "$what" = linux ] || [ "$what" = all ]; then
  cmake -S . -B build -G Ninja >/dev/null
  ninja -C build -j"$jobs"
fi
if [ "$what" = windows ] || [ "$what" = all ]; then
  cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" >/dev/null
  ninja -C build-win -j"$jobs"
fi
