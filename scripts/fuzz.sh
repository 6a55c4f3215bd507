#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for
# a while, starting from the seeds (made by fuzz/make_seeds.sh when missing)
# and the corpus of earlier runs, with the target's dictionary.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#   scripts/fuzz.sh --coverage [target...]
#
# --coverage builds the targets with clang's source-based coverage in
# build-cov, replays the corpora and seeds of the given targets (all by
# default) and prints the line coverage of the engine's folders per target
# and for all of them together.
#
# ZEL_FUZZ_FORK=N runs a target as N fork-mode jobs (extract_fuzz always
# forks past a minute); ZEL_FUZZ_NICE=N runs the fuzzers under nice -n N.
set -euo pipefail
cd "$(dirname "$0")/.."

coverage=0
if [ "${1:-}" = --coverage ]; then
  coverage=1
  shift
fi
seconds=60
if [ $coverage = 0 ] && [ $# -gt 0 ]; then
  seconds=$1
  shift
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The fuzz build also makes zelpak and the seed maker, which write the seeds.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZEL_FUZZ=ON -DZEL_SANITIZE=ON \
  -DZEL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
ninja -C build-fuzz -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/*_fuzz; do targets+=("$(basename "$f")"); done
fi

missing=0
for t in "${targets[@]}"; do
  [ -d "build-fuzz/seeds/${t%_fuzz}" ] || missing=1
done
if [ $missing = 1 ]; then
  bash fuzz/make_seeds.sh build-fuzz build-fuzz/seeds
fi

# The input folders of a target: its corpus (new inputs go there), its
# made seeds and the few committed ones.
inputs_of() {
  local name=${1%_fuzz}
  echo "build-fuzz/corpus/$1"
  [ -d "build-fuzz/seeds/$name" ] && echo "build-fuzz/seeds/$name"
  [ -d "fuzz/seeds/$name" ] && echo "fuzz/seeds/$name"
  return 0
}

if [ $coverage = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-cov -G Ninja -DZEL_FUZZ=ON -DZEL_COVERAGE=ON \
    -DZEL_TESTS=OFF -DZEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  ninja -C build-cov -j"$(nproc)" "${targets[@]}" >/dev/null
  rm -rf build-cov/profiles
  mkdir -p build-cov/profiles
  folders=(src/unpack src/archive src/extract src/crypt)
  # Line coverage per folder from one profile: "folder covered/total percent".
  report() {
    local profile=$1
    shift
    local objects=()
    for b in "$@"; do objects+=(-object "build-cov/fuzz/$b"); done
    llvm-cov report "${objects[@]:1}" -instr-profile="$profile" "${folders[@]}" 2>/dev/null |
      awk -v folders="${folders[*]}" '
        BEGIN { n = split(folders, f, " ") }
        # Filename Regions Missed Cover Functions Missed Executed Lines Missed Cover ...
        $1 ~ /\.(cpp|h)$/ {
          for (i = 1; i <= n; i++) if (index($1, f[i] "/") > 0) { total[i] += $8; missed[i] += $9 }
        }
        END {
          for (i = 1; i <= n; i++)
            printf "  %-12s %6d/%-6d %5.1f %%\n", f[i], total[i] - missed[i], total[i],
              total[i] ? 100 * (total[i] - missed[i]) / total[i] : 0
        }'
  }
  for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    count=$(find $(inputs_of "$t") -type f | wc -l)
    LLVM_PROFILE_FILE="build-cov/profiles/$t.profraw" build-cov/fuzz/"$t" -runs=0 -rss_limit_mb=4096 \
      -timeout=120 $(inputs_of "$t") >build-cov/"$t".log 2>&1 || echo "  (the replay of $t failed: see build-cov/$t.log)"
    llvm-profdata merge -sparse "build-cov/profiles/$t.profraw" -o "build-cov/profiles/$t.profdata"
    echo "== $t: $count inputs"
    report "build-cov/profiles/$t.profdata" "$t"
  done
  llvm-profdata merge -sparse build-cov/profiles/*.profraw -o build-cov/profiles/all.profdata
  echo "== all targets together"
  report build-cov/profiles/all.profdata "${targets[@]}"
  exit 0
fi

status=0
mkdir -p build-fuzz/dicts
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  mkdir -p "build-fuzz/corpus/$t"
  # The target's dictionary; the readers of archives add the format's.
  dict="build-fuzz/dicts/$name.dict"
  : >"$dict"
  [ -f "fuzz/dicts/$name.dict" ] && cat "fuzz/dicts/$name.dict" >>"$dict"
  case $name in archive | extract | comment) cat fuzz/dicts/archive_format.dict >>"$dict" ;; esac
  extra=()
  [ -s "$dict" ] && extra+=(-dict="$dict")
  asan=""
  if [ "$t" = extract_fuzz ]; then
    # It returns from fatal stops without unwinding the run: no leak checks,
    # and past a minute a fork per job, so memory left behind is given back.
    asan="detect_leaks=0"
    extra+=(-detect_leaks=0)
    [ "$seconds" -gt 60 ] && [ -z "${ZEL_FUZZ_FORK:-}" ] && extra+=(-fork=1)
  fi
  [ -n "${ZEL_FUZZ_FORK:-}" ] && extra+=(-fork="$ZEL_FUZZ_FORK")
  echo "== $t for ${seconds}s"
  if ! ASAN_OPTIONS="$asan" nice -n "${ZEL_FUZZ_NICE:-0}" build-fuzz/fuzz/"$t" -max_total_time="$seconds" \
      -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 "${extra[@]}" $(inputs_of "$t") \
      2>build-fuzz/"$t".log; then
    echo "FAIL: $t (see build-fuzz/$t.log)"
    tail -40 build-fuzz/"$t".log
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' build-fuzz/"$t".log || true
    grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' build-fuzz/"$t".log | tail -1 || true
  fi
done
exit $status
