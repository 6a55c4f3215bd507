#!/usr/bin/env bash
# Round trips of the benchmark corpus through the real programs: zelpak a at
# every level, solid and not, then zelpak x, compared byte for byte; volume
# sets of it; and an installer made of part of it, run under Wine.
# Usage: bench/corpus_roundtrip.sh [CORPUS-FOLDER [BUILD-FOLDER [WIN-BUILD-FOLDER]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/zelpak-corpus}
build=${2:-$root/build}
winbuild=${3:-$root/build-win}
[ -f "$corpus/random.bin" ] || "$root/bench/corpus.sh" "$corpus" >/dev/null
zelpak=$build/tools/zelpak
work=$(mktemp -d /tmp/zelpak-rt.XXXXXX)
trap 'rm -rf "$work"' EXIT
fails=0

check() {  # check NAME ARCHIVE [x-switches...]
    local name=$1 archive=$2
    shift 2
    rm -rf "$work/out" && mkdir -p "$work/out"
    local t0=$(date +%s.%N)
    if "$zelpak" x -y "$@" "$archive" "$work/out" >/dev/null && diff -r "$corpus" "$work/out" >/dev/null; then
        printf '%-28s ok   %12d bytes  extract %.1fs\n' "$name" "$(du -cb "$archive"* | tail -1 | cut -f1)" \
            "$(echo "$(date +%s.%N) - $t0" | bc)"
    else
        printf '%-28s FAIL\n' "$name"
        fails=$((fails + 1))
    fi
}

for level in 0 1 2 3 4 5; do
    for solid in "" "-s"; do
        [ "$level" = 0 ] && [ -n "$solid" ] && continue
        a="$work/c-m$level$solid.tav"
        "$zelpak" a -m$level $solid -r "$a" "$corpus/." >/dev/null
        check "-m$level $solid" "$a"
        rm -f "$a"
    done
done
"$zelpak" a -mp -r "$work/c-mp.tav" "$corpus/." >/dev/null && check "-mp" "$work/c-mp.tav" && rm -f "$work/c-mp.tav"
"$zelpak" a -m3 -ppass -r "$work/c-enc.tav" "$corpus/." >/dev/null && check "-m3 -p" "$work/c-enc.tav" -ppass
rm -f "$work/c-enc.tav"

# Volume sets of 10 MB: stored, LZ solid, PPM, encrypted headers.
for sw in "-m0" "-m3 -s" "-mp" "-m2 -hpsecret"; do
    mkdir -p "$work/vol" && rm -f "$work/vol/"*
    "$zelpak" a $sw -v10m -r "$work/vol/set.tav" "$corpus/." >/dev/null
    case "$sw" in *-hp*) check "volumes $sw" "$work/vol/set.tav" -psecret ;; *) check "volumes $sw" "$work/vol/set.tav" ;; esac
done

# An installer of part of the corpus, built and run by the Windows programs.
if [ -x "$winbuild/tools/zelpak.exe" ] && command -v wine >/dev/null; then
    . "$root/scripts/wine-env.sh"
    mkdir -p "$work/win/src" "$work/win/out"
    head -c 8000000 "$corpus/source.tar" > "$work/win/src/source.part"
    head -c 8000000 "$corpus/win32.tar" > "$work/win/src/win32.part"
    wine "$winbuild/tools/zelpak.exe" a -m5 -s -r --sfx="$winbuild/tools/zelsfx.exe" "$work/win/setup.exe" "$work/win/src/." >/dev/null
    if (cd "$work/win/out" && wine ../setup.exe /s) && diff -r "$work/win/src" "$work/win/out" >/dev/null; then
        echo "installer under Wine (16 MB, -m5 -s)  ok"
    else
        echo "installer under Wine (16 MB, -m5 -s)  FAIL"; fails=$((fails + 1))
    fi
    zel_wine_cleanup
fi
echo "failures: $fails"
[ "$fails" -eq 0 ]
