#!/bin/sh
# zelpak's PPM packing (-mp at order 6 with 16 and 64 MB, -m5's choice, LZ
# -m3) next to 7zz's PPM method at the same order and memory and xz -9, on
# the text part of the corpus (source.tar of bench/corpus.sh); then the
# decode throughput of bench/ppm_bench at the same settings.
# Usage: bench/ppm_pack.sh [CORPUS-FOLDER [BUILD-FOLDER]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build-bench}
[ -f "$corpus/source.tar" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 zelpak ppm_bench >/dev/null
text=$corpus/source.tar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size() { stat -c %s "$1"; }
printf '%-22s %12s %8s\n' "packer" "bytes" "seconds"
run() {  # NAME OUTPUT COMMAND...
    name=$1 out=$2
    shift 2
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    printf '%-22s %12s %8.2f\n' "$name" "$(size "$out")" "$(echo "$end - $start" | bc)"
}
printf '%-22s %12s\n' "input" "$(size "$text")"
for mem in 16 64; do
    run "zelpak -mp6:$mem" "$work/p$mem.tav" "$build/tools/zelpak" a "-mp6:$mem" "$work/p$mem.tav" "$text"
    run "7zz PPMd o=6 mem=${mem}m" "$work/s$mem.7z" 7zz a -bd "-m0=PPMd:o=6:mem=${mem}m" "$work/s$mem.7z" "$text"
done
run "zelpak -m5" "$work/m5.tav" "$build/tools/zelpak" a -m5 "$work/m5.tav" "$text"
run "zelpak -m3" "$work/m3.tav" "$build/tools/zelpak" a -m3 "$work/m3.tav" "$text"
run "xz -9" "$work/t.xz" sh -c "xz -9 -k -c '$text' > '$work/t.xz'"
for mem in 16 64; do
    "$build/bench/ppm_bench" -o6 "-m$mem" "$text"
done
