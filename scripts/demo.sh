#!/usr/bin/env bash
# Builds the Linux programs and shows them working.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh linux

echo "== zelpak"
build/tools/zelpak
echo "== zelsfx (no archive attached yet)"
build/tools/zelsfx /s && echo "zelsfx exit code: $?"
