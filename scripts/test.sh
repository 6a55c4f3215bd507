#!/usr/bin/env bash
# Installs what is needed, builds both platforms and runs every test:
# the Linux tests natively, the Windows tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh all

status=0
echo "== Linux tests"
(cd build && ctest --output-on-failure) || status=1

echo "== Windows tests (Wine)"
. scripts/wine-env.sh
trap zel_wine_cleanup EXIT
(cd build-win && ctest --output-on-failure) || status=1

exit $status
