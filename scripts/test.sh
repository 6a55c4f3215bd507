#!/usr/bin/env bash
# Installs what is needed, builds both platforms and runs every test:
# the Linux tests natively, the Windows tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh all

status=0
echo "== Layers"
bash scripts/check-layers.sh || status=1

echo "== Module checks"
# Both Windows modules: for one user (asInvoker) and for all (requireAdministrator).
for module in build-win/tools/zelsfx.exe build-win/tools/zelsfx-admin.exe; do
  kind=$(file -b "$module")
  size=$(stat -c %s "$module")
  echo "$(basename "$module"): $kind, $size bytes"
  case "$kind" in
    "PE32 executable (GUI) Intel 80386"*) ;;
    *) echo "FAIL: $module is not a 32-bit GUI program"; status=1 ;;
  esac
  # Every installer carries the module (and the archive marker is searched
  # in the first 512 KB of one only). Budget 100 KB: 102,400 bytes when it
  # was set (from 104,448); cmake/zel.cmake and tools/CMakeLists.txt say
  # what the module is built with.
  if [ "$size" -gt 102400 ]; then
    echo "FAIL: $module is $size bytes, past the Windows module's budget of 100 KB (102,400 bytes)"; status=1
  fi
done
# The Linux module ships in every Linux installer too.
size=$(stat -c %s build/tools/zelsfx)
echo "zelsfx (Linux): $size bytes"
if [ "$size" -gt 204800 ]; then
  echo "FAIL: the Linux module has grown past 200 KB"; status=1
fi

echo "== Fuzz targets, a short run each (ASan and UBSan)"
bash scripts/fuzz.sh "${ZEL_FUZZ_SECONDS:-20}" || status=1

echo "== Linux tests"
(cd build && ctest --output-on-failure) || status=1

echo "== Linux tests under ASan and UBSan"
cmake -S . -B build-asan -G Ninja -DZEL_SANITIZE=ON -DZEL_BENCH=OFF >/dev/null
ninja -C build-asan -j"$(nproc)" >/dev/null
# A failed allocation is the engine's to report (code 8), not ASan's.
(cd build-asan && ASAN_OPTIONS=allocator_may_return_null=1 ctest --output-on-failure) || status=1

echo "== Release checks: cmake --install, .deb, the static module in a chroot, a signed installer"
bash scripts/test-release.sh || status=1

echo "== Windows tests (Wine)"
. scripts/wine-env.sh
trap zel_wine_cleanup EXIT
(cd build-win && ctest --output-on-failure) || status=1

exit $status
