#!/bin/sh
# -m5 next to -m3 and xz -6 on the benchmark corpus, each file packed on its
# own: sizes per file and in total, the coder -m5 kept, and the extraction
# time of each archive (zelpak x, processor time, best of three) as the ratio
# -m5 / -m3 from the same run.
# Usage: bench/level5.sh [CORPUS-FOLDER [BUILD-FOLDER]]  (ZELPAK=program to
# measure another zelpak)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build-bench}
[ -f "$corpus/random.bin" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
if [ -z "$ZELPAK" ]; then
    [ -f "$build/build.ninja" ] ||
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
    ninja -C "$build" -j2 zelpak >/dev/null
    ZELPAK=$build/tools/zelpak
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size() { stat -c %s "$1"; }
# cpu COMMAND...: user+system seconds of the command, best of three.
cpu() {
    best=""
    for _ in 1 2 3; do
        t=$(bash -c 'TIMEFORMAT="%3U %3S"; { time "$@" >/dev/null 2>&1; } 2>&1' cpu "$@" | awk '{print $1 + $2}')
        best=$(echo "$t $best" | awk '{print ($2 == "" || $1 < $2) ? $1 : $2}')
    done
    echo "$best"
}
printf '%-12s %10s %10s %10s %7s %7s %5s %8s %8s %6s\n' file -m3 -m5 "xz -6" m5/m3 m5/xz coder "x -m3 s" "x -m5 s" ratio
t3=0 t5=0 tx=0 x3=0 x5=0
for f in "$corpus"/*; do
    name=$(basename "$f")
    "$ZELPAK" a -m3 "$work/$name.m3" "$f" >/dev/null
    "$ZELPAK" a -m5 "$work/$name.m5" "$f" >/dev/null
    xz -6 -T1 -c "$f" > "$work/$name.xz"
    s3=$(size "$work/$name.m3") s5=$(size "$work/$name.m5") sx=$(size "$work/$name.xz")
    coder=$("$ZELPAK" l "$work/$name.m5" | awk -v n="$name" '$NF == n {print $(NF-2)}')
    mkdir -p "$work/o"
    e3=$(cpu "$ZELPAK" x -y "$work/$name.m3" "$work/o")
    e5=$(cpu "$ZELPAK" x -y "$work/$name.m5" "$work/o")
    cmp -s "$f" "$work/o/$name" || { echo "FAIL: $name does not round-trip"; exit 1; }
    rm -rf "$work/o"
    printf '%-12s %10s %10s %10s %7.4f %7.4f %5s %8.3f %8.3f %6.2f\n' "$name" "$s3" "$s5" "$sx" \
        "$(echo "$s5 / $s3" | bc -l)" "$(echo "$s5 / $sx" | bc -l)" "$coder" "$e3" "$e5" \
        "$(echo "$e5 / ($e3 + 0.001)" | bc -l)"
    t3=$((t3 + s3)) t5=$((t5 + s5)) tx=$((tx + sx))
    x3=$(echo "$x3 + $e3" | bc -l) x5=$(echo "$x5 + $e5" | bc -l)
done
printf '%-12s %10s %10s %10s %7.4f %7.4f %5s %8.3f %8.3f %6.2f\n' total "$t3" "$t5" "$tx" \
    "$(echo "$t5 / $t3" | bc -l)" "$(echo "$t5 / $tx" | bc -l)" "" "$x3" "$x5" "$(echo "$x5 / ($x3 + 0.001)" | bc -l)"
echo "goals: -m5 <= -m3 for every file; -m5 / xz -6 <= 1.05; extraction -m5 / -m3 <= 1.5 unless PPM saved >= 3 %"
