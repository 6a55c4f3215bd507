#!/usr/bin/env bash
# Builds the Linux programs, packs a sample folder into an installer with a
# script (Text, Path, Shortcut, Setup) and runs it: silently, then on the
# console into a folder typed in. The runs get a HOME of their own, so the
# shortcut lands there and not on your desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh linux >/dev/null

work=$(mktemp -d /tmp/zelpak-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
zelpak=build/tools/zelpak

echo "== A sample product"
mkdir -p "$work/product/doc" "$work/product/bin"
cp README.md "$work/product/doc/README.md"
printf '#!/bin/sh\necho "Hello from the demo product"\n' > "$work/product/bin/hello"
chmod +x "$work/product/bin/hello"
cat > "$work/script.txt" <<'SCRIPT'
Title=Zelpak SFX demo
Text
{
This installs the demo product.
}
Path=.\Demo Product
Shortcut=D, bin\hello, , Says hello, Hello demo
Setup=bin\hello
SCRIPT
mkdir -p "$work/home"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DESKTOP_DIR
find "$work/product" -type f | sed "s|$work/||"
echo "-- script.txt:"
cat "$work/script.txt"

echo
echo "== zelpak a -m3 -r -z script.txt --sfx setup product/."
"$zelpak" a -m3 -r -z "$work/script.txt" --sfx=build/tools/zelsfx "$work/setup" "$work/product/."
"$zelpak" l "$work/setup"

echo
echo "== ./setup /s   (silent: into the script's Path, then Setup runs bin/hello)"
mkdir -p "$work/silent"
(cd "$work/silent" && "$work/setup" /s) && echo "exit code: $?"
sleep 0.5  # Setup is not waited for
find "$work/silent" | sed "s|$work/||"
echo "-- the desktop shortcut:"
cat "$work/home/Desktop/Hello demo.desktop"

echo
echo "== ./setup      (on the console: the destination is typed in)"
mkdir -p "$work/console"
if command -v script >/dev/null; then
  # A pseudo-terminal stands in for a person typing the folder name.
  printf '%s\n' "$work/console/Demo App" | script -qec "$work/setup" /dev/null | tr -d '\r' && true
  sleep 0.5
  ls -R "$work/console"
else
  echo "(util-linux's script is not installed: skipping the console run)"
fi
