#!/bin/bash
# Builds the compression benchmark corpus (about 64 MB) into the folder given
# as argument, from files every Debian machine of this kind has:
#   source.tar   24 MB of C and C++ headers (22 MB of files) from /usr/include
#   elf.tar      20 MB of x86-64 ELF programs and libraries (/usr/bin, /usr/lib)
#   win32.tar    16 MB of 32-bit Windows DLLs of the mingw-w64 packages
#   random.bin    4 MB of incompressible bytes (AES-CTR keystream, fixed key)
# Files are taken in sorted path order and tarred with fixed owners and
# times, so the same machine always gives the same corpus. Never commit it.
set -euo pipefail
dest=${1:?usage: corpus.sh DEST-FOLDER}
mkdir -p "$dest"
export LC_ALL=C

# pick LIMIT-BYTES: reads NUL-separated paths, writes those that fit.
pick() {
    local limit=$1 total=0 f size
    while IFS= read -r -d '' f; do
        size=$(stat -c %s "$f")
        [ "$size" -gt 0 ] || continue
        [ $((total + size)) -le "$limit" ] || continue
        total=$((total + size))
        printf '%s\0' "$f"
    done
}

is_elf() { [ "$(od -An -tx1 -N4 "$1" 2>/dev/null | tr -d ' ')" = "7f454c46" ]; }

elf_files() {
    local f
    find "$@" -type f -print0 2>/dev/null | sort -z | while IFS= read -r -d '' f; do
        if [ -r "$f" ] && is_elf "$f"; then printf '%s\0' "$f"; fi
    done
}

make_tar() {
    local out=$1
    tar --null -T - -cf "$out" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
        --absolute-names 2>/dev/null
}

MB=$((1024 * 1024))
find /usr/include -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -name '*.tcc' -o ! -name '*.*' \) \
    -print0 | sort -z | pick $((22 * MB)) | make_tar "$dest/source.tar"
{ elf_files /usr/bin | pick $((12 * MB)); elf_files /usr/lib/x86_64-linux-gnu | pick $((8 * MB)); } |
    make_tar "$dest/elf.tar"
find /usr/lib/gcc/i686-w64-mingw32 /usr/i686-w64-mingw32 -type f -iname '*.dll' -print0 2>/dev/null |
    sort -z | pick $((16 * MB)) | make_tar "$dest/win32.tar"
head -c $((4 * MB)) /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 \
    > "$dest/random.bin"
ls -l "$dest"
du -cb "$dest"/* | tail -1
