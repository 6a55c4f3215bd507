#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for
# a while. Usage: scripts/fuzz.sh [seconds per target] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZEL_FUZZ=ON -DZEL_SANITIZE=ON \
  -DZEL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-fuzz -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/*_fuzz; do targets+=("$(basename "$f")"); done
fi

status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${t%_fuzz}"
  [ -d "$seeds" ] || seeds=""
  extra=()
  asan=""
  if [ "$t" = extract_fuzz ]; then
    # It returns from fatal stops without unwinding the run: no leak checks,
    # and past a minute a fork per job, so memory left behind is given back.
    asan="detect_leaks=0"
    extra+=(-detect_leaks=0)
    [ "$seconds" -gt 60 ] && extra+=(-fork=1)
  fi
  echo "== $t for ${seconds}s"
  if ! ASAN_OPTIONS="$asan" build-fuzz/fuzz/"$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 "${extra[@]}" "$corpus" $seeds 2>build-fuzz/"$t".log; then
    echo "FAIL: $t (see build-fuzz/$t.log)"
    tail -40 build-fuzz/"$t".log
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/"$t".log || true
  fi
done
exit $status
