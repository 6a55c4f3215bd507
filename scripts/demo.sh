#!/usr/bin/env bash
# Builds the Linux programs, packs a sample folder into an installer and
# runs it: silently into one folder, then on the console into another.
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
SCRIPT
find "$work/product" -type f | sed "s|$work/||"

echo
echo "== zelpak a -m3 -r -z script.txt --sfx setup product/."
"$zelpak" a -m3 -r -z "$work/script.txt" --sfx=build/tools/zelsfx "$work/setup" "$work/product/."
"$zelpak" l "$work/setup"

echo
echo "== ./setup /s   (silent, into the current folder)"
mkdir -p "$work/silent"
(cd "$work/silent" && "$work/setup" /s) && echo "exit code: $?"
"$work/silent/bin/hello"

echo
echo "== ./setup      (on the console: the destination is typed in)"
mkdir -p "$work/console"
if command -v script >/dev/null; then
  # A pseudo-terminal stands in for a person typing the folder name.
  printf '%s\n' "$work/console/Demo App" | script -qec "$work/setup" /dev/null | tr -d '\r' && true
  ls -R "$work/console"
else
  echo "(util-linux's script is not installed: skipping the console run)"
fi
