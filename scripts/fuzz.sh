#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for
# a while, starting from the seeds (made by fuzz/make_seeds.sh when missing)
# and the corpus of earlier runs, with the target's dictionary.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#   scripts/fuzz.sh --coverage [target...]
#   scripts/fuzz.sh --save-corpus [target...]
#
# The corpus grown by earlier runs travels with the tree, minimized, in
# fuzz/corpus.tar.xz (corpus/<target>/...): a fresh build-fuzz starts from
# it, so that fuzzing time adds up over machines. --save-corpus minimizes
# the corpora of build-fuzz (libFuzzer's -merge=1: the fewest inputs that
# keep their coverage) and writes that file again.
#
# --coverage builds the targets with clang's source-based coverage in
# build-cov, replays the corpora and seeds of the given targets (all by
# default) and prints the line coverage of the engine's folders per target
# and for all of them together.
#
# ZEL_FUZZ_FORK=N runs a target as N fork-mode jobs (the extraction
# targets always fork past a minute); ZEL_FUZZ_NICE=N runs the fuzzers under
# nice -n N; ZEL_FUZZ_CPU_LOG=FILE appends each fuzz program's CPU time to
# FILE ("target user-seconds system-seconds wall-seconds", /usr/bin/time).
#
# Started as root, the fuzz programs (and the coverage replays) run as an
# unprivileged user, zelfuzz (made here when missing; nobody when it cannot
# be), so that a path fault found by a writing target cannot write anywhere
# that matters. That user works on a copy of the program, its dictionary
# and its inputs in a folder of its own under /tmp; the grown corpus, the
# crash files and the coverage profile are copied back afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

coverage=0
save=0
case "${1:-}" in
  --coverage) coverage=1; shift ;;
  --save-corpus) save=1; shift ;;
esac
seconds=60
if [ $coverage = 0 ] && [ $save = 0 ] && [ $# -gt 0 ]; then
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

if [ ! -d build-fuzz/corpus ] && [ -f fuzz/corpus.tar.xz ]; then
  tar -xJf fuzz/corpus.tar.xz -C build-fuzz
fi

# The input folders of a target: its corpus (new inputs go there), its
# made seeds and the few committed ones. While the corpus is minimized,
# the minimized set is the first folder and the corpus the only other.
merge_into=""
inputs_of() {
  local name=${1%_fuzz}
  if [ -n "$merge_into" ]; then
    echo "$merge_into"
    echo "build-fuzz/corpus/$1"
    return 0
  fi
  echo "build-fuzz/corpus/$1"
  [ -d "build-fuzz/seeds/$name" ] && echo "build-fuzz/seeds/$name"
  [ -d "fuzz/seeds/$name" ] && echo "fuzz/seeds/$name"
  return 0
}

[ -n "${ZEL_FUZZ_CPU_LOG:-}" ] && ZEL_FUZZ_CPU_LOG=$(realpath -m "$ZEL_FUZZ_CPU_LOG")
fuzz_user=""
if [ "$(id -u)" = 0 ]; then
  if ! id -u zelfuzz >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin zelfuzz \
      >/dev/null 2>&1 || true
  fi
  fuzz_user=nobody
  id -u zelfuzz >/dev/null 2>&1 && fuzz_user=zelfuzz
  stage_root=$(mktemp -d /tmp/zelfuzz-stage.XXXXXX)
  chmod 755 "$stage_root"
  trap 'rm -rf "$stage_root"' EXIT
fi

# run_target PROGRAM TARGET DICT PROFILE ENV [ARG...]: runs a fuzz program
# over the target's inputs (ARGs first) with the dictionary DICT and the
# coverage profile file PROFILE (either may be empty) and the environment
# settings ENV (words "NAME=value"), under nice; its status is returned.
run_target() {
  local program=$1 t=$2 dict=$3 profile=$4 env_words=$5
  shift 5
  local dirs timer=()
  mapfile -t dirs < <(inputs_of "$t")
  [ -n "${ZEL_FUZZ_CPU_LOG:-}" ] && timer=(/usr/bin/time -a -o "$ZEL_FUZZ_CPU_LOG" -f "$t %U %S %e")
  if [ -z "$fuzz_user" ]; then
    [ -n "$dict" ] && set -- "$@" -dict="$dict"
    # shellcheck disable=SC2086
    "${timer[@]}" env $env_words ${profile:+LLVM_PROFILE_FILE="$profile"} nice -n "${ZEL_FUZZ_NICE:-0}" \
      "$program" "$@" "${dirs[@]}"
    return
  fi
  local stage="$stage_root/$t" staged=() i=0 status=0
  rm -rf "$stage"
  mkdir -p "$stage/artifacts"
  cp "$program" "$stage/program"
  if [ -n "$dict" ]; then
    cp "$dict" "$stage/dict"
    set -- "$@" -dict="$stage/dict"
  fi
  for d in "${dirs[@]}"; do
    mkdir -p "$stage/in$i"
    cp -r "$d"/. "$stage/in$i"/ 2>/dev/null || true
    staged+=("$stage/in$i")
    i=$((i + 1))
  done
  chmod -R a+rX "$stage"
  # Only the corpus (the first folder), the crash files and the profile
  # are the user's to write.
  chown -R "$fuzz_user" "$stage/in0" "$stage/artifacts"
  # shellcheck disable=SC2086
  (cd "$stage/artifacts" && "${timer[@]}" setpriv --reuid="$fuzz_user" --regid="$(id -g "$fuzz_user")" --clear-groups \
    --no-new-privs -- env $env_words ${profile:+LLVM_PROFILE_FILE="$stage/artifacts/profile"} \
    nice -n "${ZEL_FUZZ_NICE:-0}" "$stage/program" "$@" "${staged[@]}") || status=$?
  # The corpus as the run left it (libFuzzer also drops inputs it reduced).
  rm -rf "${dirs[0]}"
  mkdir -p "${dirs[0]}"
  cp -r "$stage/in0"/. "${dirs[0]}"/
  [ -n "$profile" ] && [ -f "$stage/artifacts/profile" ] && cp "$stage/artifacts/profile" "$profile"
  find "$stage/artifacts" -maxdepth 1 -type f ! -name profile -exec cp {} . \;
  rm -rf "$stage"
  return $status
}

if [ $save = 1 ]; then
  rm -rf build-fuzz/merged
  for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/merged/corpus/$t"
    merge_into="build-fuzz/merged/corpus/$t"
    run_target build-fuzz/fuzz/"$t" "$t" "" "" "" -merge=1 -timeout=30 -rss_limit_mb=2048 \
      >build-fuzz/"$t"-merge.log 2>&1 || { echo "FAIL: the merge of $t (see build-fuzz/$t-merge.log)"; exit 1; }
    merge_into=""
    echo "$t: $(find "build-fuzz/corpus/$t" -type f | wc -l) inputs, $(find "build-fuzz/merged/corpus/$t" -type f | wc -l) kept"
  done
  # The targets not minimized this time keep their corpora as they are.
  for d in build-fuzz/corpus/*/; do
    t=$(basename "$d")
    [ -d "build-fuzz/merged/corpus/$t" ] || cp -r "$d" "build-fuzz/merged/corpus/$t"
  done
  # Inputs named by their hash, in a fixed order, without owners or times:
  # the same corpus gives the same file.
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C build-fuzz/merged -cf - corpus |
    xz -9e >fuzz/corpus.tar.xz
  echo "fuzz/corpus.tar.xz: $(stat -c %s fuzz/corpus.tar.xz) bytes"
  exit 0
fi

if [ $coverage = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-cov -G Ninja -DZEL_FUZZ=ON -DZEL_COVERAGE=ON \
    -DZEL_TESTS=OFF -DZEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  ninja -C build-cov -j"$(nproc)" "${targets[@]}" >/dev/null
  rm -rf build-cov/profiles
  mkdir -p build-cov/profiles
  folders=(src/unpack src/archive src/extract src/crypt)
  # Line coverage per folder from one profile: "folder covered/total percent".
  # Read off the per-file summary of an lcov export (SF: file, LF: lines,
  # LH: lines run); the folder's files that none of the programs holds do
  # not count.
  report() {
    local profile=$1
    shift
    local objects=()
    for b in "$@"; do objects+=(-object "build-cov/fuzz/$b"); done
    llvm-cov export -format=lcov -summary-only "${objects[@]:1}" -instr-profile="$profile" 2>/dev/null |
      awk -v folders="${folders[*]}" -v root="$PWD/" '
        BEGIN { n = split(folders, f, " ") }
        /^SF:/ { file = substr($0, 4); which = 0
                 for (i = 1; i <= n; i++) if (index(file, root f[i] "/") == 1) which = i }
        /^LF:/ && which { total[which] += substr($0, 4) }
        /^LH:/ && which { hit[which] += substr($0, 4) }
        END {
          for (i = 1; i <= n; i++)
            printf "  %-12s %6d/%-6d %5.1f %%\n", f[i], hit[i], total[i], total[i] ? 100 * hit[i] / total[i] : 0
        }'
  }
  for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    count=$(find $(inputs_of "$t") -type f | wc -l)
    run_target build-cov/fuzz/"$t" "$t" "" "$PWD/build-cov/profiles/$t.profraw" "" -runs=0 -rss_limit_mb=4096 \
      -timeout=120 >build-cov/"$t".log 2>&1 || echo "  (the replay of $t failed: see build-cov/$t.log)"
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
  case $name in archive | extract | extract_write | comment) cat fuzz/dicts/archive_format.dict >>"$dict" ;; esac
  [ -s "$dict" ] || dict=""
  extra=()
  if [ "$t" = extract_fuzz ] || [ "$t" = extract_write_fuzz ]; then
    # They return from fatal stops without unwinding the run (the Extractor
    # they delete holds what the run had open); past a minute a fork per
    # job, so that a slow input or a fault costs one job, not the run.
    [ "$seconds" -gt 60 ] && [ -z "${ZEL_FUZZ_FORK:-}" ] && extra+=(-fork=1)
  fi
  [ -n "${ZEL_FUZZ_FORK:-}" ] && extra+=(-fork="$ZEL_FUZZ_FORK")
  echo "== $t for ${seconds}s"
  if ! run_target build-fuzz/fuzz/"$t" "$t" "$dict" "" "" -max_total_time="$seconds" \
      -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 "${extra[@]}" 2>build-fuzz/"$t".log; then
    echo "FAIL: $t (see build-fuzz/$t.log)"
    tail -40 build-fuzz/"$t".log
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' build-fuzz/"$t".log || true
    grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' build-fuzz/"$t".log | tail -1 || true
  fi
done
exit $status
