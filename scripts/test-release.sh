#!/usr/bin/env bash
# Release checks on the built programs, the way a publisher uses them:
# cmake --install into a temporary prefix and the .deb; an installer made by
# the installed zelpak run inside an empty chroot (the static Linux module);
# a Windows installer signed with osslsigncode, verified, listed, tested and
# extracted by zelpak and installed under Wine.
# Needs build/ and build-win/ (scripts/build.sh all) and root for chroot
# (sudo otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
work=$(mktemp -d /tmp/zelrelease.XXXXXX)
wine_started=""
cleanup() {
  [ -z "$wine_started" ] || zel_wine_cleanup
  [ -n "${ZEL_KEEP_TEMP:-}" ] || $SUDO rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# A small product: text, a sub-folder, an executable script.
mkdir -p "$work/product/sub"
printf 'hello\n' >"$work/product/readme.txt"
seq 1 40000 >"$work/product/sub/numbers.txt"
printf '#!/bin/sh\necho run\n' >"$work/product/sub/run.sh"
chmod 755 "$work/product/sub/run.sh"

echo "== cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install build --prefix "$prefix" >/dev/null
for f in bin/zelpak lib/zelpak-sfx/zelsfx lib/zelpak-sfx/zelsfx.exe lib/zelpak-sfx/zelsfx-admin.exe \
         share/man/man1/zelpak.1 share/man/man1/zelsfx.1 share/doc/zelpak-sfx/publishing.md; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
zelpak="$prefix/bin/zelpak"
"$zelpak" --version | grep -q '^zelpak [0-9]' || fail "zelpak --version"
grep -q '^\.SH EXIT STATUS' "$prefix/share/man/man1/zelsfx.1" || fail "zelsfx.1 has no exit codes"

echo "== The static Linux module in an empty chroot"
module="$prefix/lib/zelpak-sfx/zelsfx"
case "$(file -b "$module")" in
  *"statically linked"*) ;;
  *) fail "the Linux module is not static: $(file -b "$module")" ;;
esac
size=$(stat -c %s "$module")
echo "zelsfx (Linux): $size bytes"
# Far below the 512 KB window in which the archive marker is searched.
[ "$size" -le 262144 ] || fail "the Linux module has grown past 256 KB"
# The chroot holds nothing but the installer and an empty destination
# folder; the script's Path names that folder.
printf 'Silent=1\nPath=/dest\n' >"$work/linux-script.txt"
"$zelpak" a -z "$work/linux-script.txt" --sfx=linux "$work/setup.run" "$work/product/." >/dev/null
mkdir -p "$work/root/dest"
cp "$work/setup.run" "$work/root/"
if $SUDO chroot "$work/root" /setup.run /s >"$work/chroot.log" 2>&1; then
  diff -r "$work/product" "$work/root/dest" >/dev/null || fail "chroot install differs from the product"
  [ -x "$work/root/dest/sub/run.sh" ] || fail "chroot install lost the execute bit"
  [ "$(ls -A "$work/root" | tr '\n' ' ')" = "dest setup.run " ] || fail "chroot install wrote outside /dest"
else
  cat "$work/chroot.log"; fail "the installer did not run in an empty chroot"
fi

echo "== The .deb"
(cd build && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/zelpak ./usr/lib/zelpak-sfx/zelsfx ./usr/lib/zelpak-sfx/zelsfx.exe \
         ./usr/lib/zelpak-sfx/zelsfx-admin.exe ./usr/share/man/man1/zelpak.1; do
  grep -q " $f\$" <<<"$contents" || fail "the .deb lacks $f"
done

echo "== The two Windows modules from the installed programs"
for level in asInvoker requireAdministrator; do
  admin=""
  [ $level = asInvoker ] || admin="--admin"
  "$zelpak" a -y --sfx=win $admin "$work/level.exe" "$work/product/readme.txt" >/dev/null
  "$zelpak" l "$work/level.exe" | grep -qx "Module: Windows, execution level $level" \
    || fail "zelpak l does not show $level"
done
"$zelpak" a -y --sfx=linux --admin "$work/level.exe" "$work/product/readme.txt" >/dev/null 2>&1 && s=0 || s=$?
[ $s -eq 7 ] || fail "--sfx=linux --admin gave exit $s, not 7"

echo "== A signed Windows installer"
printf 'Silent=1\nOverwrite=1\n' >"$work/win-script.txt"
"$zelpak" a -z "$work/win-script.txt" --sfx=win "$work/setup.exe" "$work/product/." >/dev/null
# The checksum zelpak stamped after joining, as osslsigncode computes it.
osslsigncode verify -in "$work/setup.exe" >"$work/checksum.log" 2>&1 || true
grep -q 'PE checksum' "$work/checksum.log" || fail "osslsigncode shows no PE checksum"
# osslsigncode 2.9 says "invalid PE checksum", older ones "MISMATCH".
! grep -qEi 'invalid PE checksum|mismatch' "$work/checksum.log" || fail "the joined installer's PE checksum is wrong"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zelpak test publisher" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Zelpak test" \
  -in "$work/setup.exe" -out "$work/signed.exe" >/dev/null
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" 2>&1 | grep -q 'Signature verification: ok' \
  || fail "osslsigncode verify on the signed installer"
[ "$(stat -c %s "$work/signed.exe")" -gt "$(stat -c %s "$work/setup.exe")" ] || fail "no signature appended"
"$zelpak" l "$work/signed.exe" | grep -q 'sub/numbers.txt' || fail "zelpak l on the signed installer"
"$zelpak" t "$work/signed.exe" >/dev/null || fail "zelpak t on the signed installer"
"$zelpak" x "$work/signed.exe" "$work/x-out" >/dev/null || fail "zelpak x on the signed installer"
diff -r "$work/product" "$work/x-out" >/dev/null || fail "zelpak x of the signed installer differs"
. scripts/wine-env.sh
wine_started=1
mkdir -p "$work/wine-out"
if (cd "$work/wine-out" && wine "$work/signed.exe" /s); then
  diff -r "$work/product" "$work/wine-out" >/dev/null || fail "the signed installer under Wine extracted other files"
else
  fail "the signed installer under Wine ended with code $?"
fi

[ $status -eq 0 ] && echo "release checks: ok"
exit $status
