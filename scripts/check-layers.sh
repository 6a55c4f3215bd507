#!/usr/bin/env bash
# Fails when a source file of src/ includes a header of a higher layer or of
# a sibling. Layers, from the bottom: resources (the texts); sys (platform
# services, error state, the Shell interface); unpack and crypt; archive;
# extract and pack; script and htmlview; shell (the faces). Programs
# (tools/), tests, benchmarks and fuzz targets sit above them all.
set -euo pipefail
cd "$(dirname "$0")/.."

layer() {
    case "$1" in
        resources) echo 0 ;;
        sys) echo 1 ;;
        unpack|crypt) echo 2 ;;
        archive) echo 3 ;;
        extract|pack) echo 4 ;;
        script|htmlview) echo 5 ;;
        shell) echo 6 ;;
        *) echo "" ;;
    esac
}

status=0
while IFS= read -r file; do
    dir=${file#src/}
    dir=${dir%%/*}
    own=$(layer "$dir")
    [ -n "$own" ] || continue
    while IFS= read -r target; do
        tdir=${target%%/*}
        t=$(layer "$tdir")
        if [ -z "$t" ]; then
            echo "$file: includes \"$target\" from outside the layers"; status=1
        elif [ "$t" -gt "$own" ]; then
            echo "$file: includes \"$target\", which is above $dir"; status=1
        elif [ "$t" -eq "$own" ] && [ "$tdir" != "$dir" ]; then
            echo "$file: includes \"$target\", a sibling layer of $dir"; status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

if [ $status -eq 0 ]; then echo "layers: every include goes down"; fi
exit $status
