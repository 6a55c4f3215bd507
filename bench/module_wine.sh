#!/usr/bin/env bash
# The module's extraction speed on Windows: the same -m3 installer of the
# benchmark corpus run silently by the Linux module natively and by the
# Windows module under Wine, in one run; wall-clock seconds, best of three,
# and the ratio Windows / Linux. Wine's start-up is measured on an installer
# of one small file and shown too, with the ratio net of it.
# Usage: bench/module_wine.sh [CORPUS-FOLDER [BUILD-FOLDER [WIN-BUILD-FOLDER]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build-bench}
winbuild=${3:-$root/build-win}
[ -f "$corpus/random.bin" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 zelpak zelsfx >/dev/null
if [ ! -f "$winbuild/build.ninja" ]; then
    cmake -S "$root" -B "$winbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
fi
ninja -C "$winbuild" -j2 zelsfx >/dev/null
zelpak=$build/tools/zelpak
work=$(mktemp -d /tmp/zelpak-wine.XXXXXX)
. "$root/scripts/wine-env.sh"
trap 'zel_wine_cleanup; rm -rf "$work"' EXIT

"$zelpak" a -m3 -r "$work/corpus.tav" "$corpus/." >/dev/null
echo tiny > "$work/tiny.txt"
"$zelpak" a -m3 "$work/tiny.tav" "$work/tiny.txt" >/dev/null
for a in corpus tiny; do
    "$zelpak" sfx "$build/tools/zelsfx" "$work/$a.tav" "$work/$a-linux" >/dev/null
    "$zelpak" sfx "$winbuild/tools/zelsfx.exe" "$work/$a.tav" "$work/$a.exe" >/dev/null
done

# best RUNNER INSTALLER: best wall-clock seconds of three silent runs, each
# into an empty folder; the corpus is compared after the last.
best() {
    local b=""
    for _ in 1 2 3; do
        rm -rf "$work/out" && mkdir "$work/out"
        local t0 t1
        t0=$(date +%s.%N)
        (cd "$work/out" && $1 "$2" /s >/dev/null 2>&1)
        t1=$(date +%s.%N)
        b=$(echo "$t1 $t0 $b" | awk '{t = $1 - $2; print ($3 == "" || t < $3) ? t : $3}')
    done
    echo "$b"
}
mkdir -p "$work/out" && (cd "$work/out" && wine "$work/tiny.exe" /s >/dev/null 2>&1) || true  # the prefix's first start
lin=$(best "" "$work/corpus-linux")
diff -r "$corpus" "$work/out" >/dev/null || { echo "FAIL: the Linux module's extraction differs"; exit 1; }
win=$(best wine "$work/corpus.exe")
diff -r "$corpus" "$work/out" >/dev/null || { echo "FAIL: the Windows module's extraction differs"; exit 1; }
lin0=$(best "" "$work/tiny-linux")
win0=$(best wine "$work/tiny.exe")
printf 'installer: %d bytes of archive (-m3), %d bytes of corpus\n' "$(stat -c %s "$work/corpus.tav")" \
    "$(du -cb "$corpus"/* | tail -1 | cut -f1)"
printf 'Linux module (native):     %6.2f s  (start-up %.2f s)\n' "$lin" "$lin0"
printf 'Windows module (Wine):     %6.2f s  (start-up %.2f s)\n' "$win" "$win0"
printf 'ratio Windows/Linux: %.2f, net of start-up %.2f\n' "$(echo "$win / $lin" | bc -l)" \
    "$(echo "($win - $win0) / ($lin - $lin0)" | bc -l)"
