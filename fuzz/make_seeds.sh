#!/usr/bin/env bash
# Makes small valid seed inputs for every fuzz target, with zelpak and the
# seed_maker of the fuzz build. scripts/fuzz.sh runs it when the seed folders
# are missing; the seeds are never committed.
#
# Usage: fuzz/make_seeds.sh BUILD_DIR OUT_DIR
#   BUILD_DIR holds tools/zelpak and fuzz/seed_maker;
#   OUT_DIR/<name> receives the seeds of the target <name>_fuzz.
#
# A new target adds a function seeds_<name> below: it gets the folder
# OUT_DIR/<name> as $1 and may use $zelpak, $maker, the sample files in
# $files, the archives in $archives and a scratch folder $work. Hand-made inputs that no
# script can make go, small, in fuzz/seeds/<name>/ (scripts/fuzz.sh passes
# that folder too).
set -euo pipefail

build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
zelpak="$build/tools/zelpak"
maker="$build/fuzz/seed_maker"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files="$work/files"
archives="$work/archives"
mkdir -p "$files" "$archives"
"$maker" files "$files"

# One archive per way of packing; the password is "x", the one the fuzz
# shells give. The script checker's warnings about the made-up Setup lines
# are expected and not shown; errors are.
pack() {
  local name=$1
  shift
  (cd "$files" && "$zelpak" a "$@" "$archives/$name" "${inputs[@]}" >/dev/null 2> >(grep -v ': warning: ' >&2))
}
inputs=(text.txt small.txt)
pack stored.tav -m0
for m in 1 2 3 4 5; do pack "m$m.tav" "-m$m"; done
pack ppm2.tav -mp2:1
pack ppm6.tav -mp6:1
pack ppm16.tav -mp16:2
pack ppm64.tav -mp64:1
pack solid-m3.tav -m3 -s
pack solid-ppm.tav -mp4:1 -s
inputs=(code.bin sound16.wav sound8.wav image.bmp records.bin)
pack filters-m3.tav -m3 -mf
pack filters-solid.tav -m3 -mf -s
pack filters-ppm.tav -mp6:1 -mf
inputs=(code.bin text.txt)
pack mixed-m5.tav -m5
inputs=(text.txt small.txt)
pack crypt-stored.tav -m0 -px
pack crypt-m3.tav -m3 -px
pack crypt-29.tav -m3 -px --crypt-version=29
pack crypt-headers.tav -m3 -hpx
pack crypt-headers-solid.tav -m3 -s -hpx
printf 'Title="Seed"\nPath=seed\nSilent=1\n' >"$work/short.txt"
for i in $(seq 40); do echo "Setup=run$i.exe /quiet ; comment line $i"; done >"$work/long.txt"
pack comment-stored.tav -m3 -z "$work/short.txt"
pack comment-packed.tav -m3 -z "$work/long.txt"
pack comment-crypt.tav -m3 -hpx -z "$work/long.txt"
inputs=(text.txt code.bin)
pack two-volumes.tav -m0 -v5000
pack three-volumes.tav -m0 -v2500
pack numbered.tav -m3 -v2500 -vn
# Installers: a stand-in module in front (the sanitized module is far too
# large for a seed), one with a stray marker byte sequence start in it.
head -c 3000 /dev/urandom >"$work/module.bin"
{ printf 'MZ'; head -c 1500 /dev/zero; printf 'Tav!'; head -c 500 /dev/zero; } >"$work/module-mz.bin"
"$zelpak" a --sfx="$work/module.bin" -m3 "$archives/installer.exe" "$files/text.txt" >/dev/null
"$zelpak" sfx "$work/module-mz.bin" "$archives/comment-stored.tav" "$archives/installer-comment.exe" >/dev/null
main_archives=("$archives"/*.tav "$archives"/*.exe)

seeds_extract() {
  cp "${main_archives[@]}" "$1"/
  # The first volume of each set stands for the whole set.
  cp "$archives"/two-volumes.t00 "$1"/two-volumes-second.tav
}

seeds_extract_write() {
  cp "${main_archives[@]}" "$1"/
  # Folders, modes, names met twice, names that try to leave, service data.
  "$maker" write "$1"
}

seeds_archive() {
  cp "${main_archives[@]}" "$1"/
}

seeds_comment() {
  "$maker" comment "$1" "${main_archives[@]}"
  "$maker" volumes "$1"/two "$archives"/two-volumes.tav "$archives"/two-volumes.t00
  "$maker" volumes "$1"/three "$archives"/three-volumes.tav "$archives"/three-volumes.t00
  "$maker" volumes "$1"/numbered "$archives"/numbered.part1.tav "$archives"/numbered.part2.tav
}

seeds_lz() {
  "$maker" lz "$1" "$archives"/m*.tav "$archives"/solid-*.tav "$archives"/filters-*.tav "$archives"/ppm*.tav \
    "$archives"/comment-packed.tav
}

seeds_ppm() {
  "$maker" ppm "$1" "$archives"/ppm*.tav "$archives"/solid-ppm.tav "$archives"/filters-ppm.tav "$archives"/m5.tav
}

seeds_filter() {
  "$maker" filter "$1"
}

seeds_names() {
  local n=0
  # printf %b: \\ is one backslash, \xNN a byte.
  for name in 'dir/sub/file.txt' '..\\..\\windows\\system.ini' 'a/./b/../../../c' 'C:\\boot.ini' '/etc/passwd' \
      'setup.part01.tav' 'setup.t99' 'name with spaces.txt;2' 'k\xc3\xa4se/\xe2\x82\xac.txt' 'con.txt:stream' \
      '\\\\server\\share\\file' 'a*b?c<d>e|f"g'; do
    printf '%b' "$name" >"$1/name$n"
    n=$((n + 1))
  done
}

seeds_script() {
  # The first byte is the starting state (see fuzz/script_fuzz.cpp).
  printf '\x00Title=App\nText\n{\nWelcome <b>in</b>\n}\nPath=Vendor\\App\nSavePath\nOverwrite=1\n' >"$1/dialog"
  printf '\x02TempMode=Extract now?\\nReally?@Setup\nSilent=0\nSetup="run me.exe" /q\nPresetup=tool\n' >"$1/tempmode"
  printf '\x04License=Terms\r\n{\r\nline\r\n}\r\nDelete=*.*\rShortcut=P, "C:\\My App\\a.exe" /x, Sub, Desc, Name.lnk, i.ico\n' >"$1/actions"
  printf '\x19Silent\nTempMode=a,b\nShortcut=D, app.exe /x y, , , ""\nSetup=setup.exe/q %%TEMP%%\\x\nExtSign=z\n' >"$1/mixed"
}

seeds_messages() {
  # The translator's template of the module's texts, and the same behind a
  # module stand-in and in front of an archive marker (see
  # fuzz/messages_fuzz.cpp); fuzz/seeds/messages holds hand-made blocks.
  "$zelpak" messages >"$1/template" 2>/dev/null || : >"$1/template"
  { printf 'MZ module bytes\n'; cat "$1/template"; printf 'Tav!\x1a\x07\x00'; } >"$1/installer"
}

for target in $(declare -F | sed -n 's/^declare -f seeds_//p'); do
  rm -rf "$out/$target"
  mkdir -p "$out/$target"
  "seeds_$target" "$out/$target"
done
echo "seeds in $out: $(find "$out" -type f | wc -l) files, $(du -sk "$out" | cut -f1) KB"
