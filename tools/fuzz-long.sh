#!/usr/bin/env bash
# Fuzzes targets for a long time, all at once, at the lowest CPU priority; then merges new
# coverage back into the committed corpora and copies every finding to
# tests/fuzz/regressions/<target>/, which the normal build's regression test replays.
#
#   tools/fuzz-long.sh [--build DIR] [--no-build] MINUTES [TARGET...]
#
# TARGET is any of obj_fuzz image_png_fuzz image_jpeg_fuzz archive_fuzz (default: all).
# MINUTES is wall time per target; on a busy machine a niced fuzzer gets less CPU than
# that, so the summary gives the CPU minutes each one actually used.
# DIR is a clang build with -DKESTRUM_FUZZ=ON (default build-fuzz, built if missing).
# --no-build fuzzes the binaries already in DIR as they are.
# Work files, logs and findings stay in DIR/long/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
rebuild=1
while [[ "${1:-}" == --* ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --no-build) rebuild=0; shift ;;
    *) echo "fuzz-long: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
minutes=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(obj_fuzz image_png_fuzz image_jpeg_fuzz archive_fuzz)

# Corpus files at or above this size are not committed.
small_bytes=4096
# Findings per target before its run stops restarting the fuzzer.
max_findings=20

corpus_of() {
  case $1 in
    obj_fuzz) echo tests/fuzz/corpus/obj ;;
    image_png_fuzz) echo tests/fuzz/corpus/png ;;
    image_jpeg_fuzz) echo tests/fuzz/corpus/jpeg ;;
    archive_fuzz) echo tests/fuzz/corpus/archive ;;
    *) echo "fuzz-long: unknown target $1" >&2; return 1 ;;
  esac
}
for t in "${targets[@]}"; do corpus_of "$t" >/dev/null; done

if (( rebuild )); then
  if [[ ! -f $build/CMakeCache.txt ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_FUZZ=ON >/dev/null
  fi
  cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
fi

# One target: restart the fuzzer after each finding until the time is used up. The bash
# `time` keyword sums the user and system time of every run into cpu_seconds.
fuzz_one() {
  local t=$1 dir=$build/long/$1 fuzzer=$PWD/$build/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -r "$(corpus_of "$t")"/. "$dir/corpus/"
  local deadline=$(( $(date +%s) + minutes * 60 )) runs=0 rc left
  : >"$dir/times"
  while left=$(( deadline - $(date +%s) )); (( left > 0 )); do
    runs=$((runs + 1))
    TIMEFORMAT='%U %S'
    { time nice -n 19 "$fuzzer" -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        "$dir/corpus" >>"$dir/log" 2>&1; rc=$?; } 2>>"$dir/times" || true
    (( rc == 0 )) && break
    (( $(find "$dir/artifacts" -type f | wc -l) >= max_findings )) && break
  done
  echo "$runs" >"$dir/runs"
}

for t in "${targets[@]}"; do
  fuzz_one "$t" &
done
wait

echo "target             cpu-min  runs  execs       findings  corpus+"
for t in "${targets[@]}"; do
  dir=$build/long/$t
  committed=$(corpus_of "$t")
  cpu=$(awk '{ s += $1 + $2 } END { printf "%.1f", s / 60 }' "$dir/times")
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | awk '{ s += $2 } END { print s + 0 }')
  # Merge only small files into the committed corpus: -merge=1 adds a file from the scratch
  # corpus only when it brings coverage the committed one lacks.
  rm -rf "$dir/small"
  mkdir -p "$dir/small"
  find "$dir/corpus" -type f -size -"${small_bytes}"c -exec cp {} "$dir/small/" \;
  before=$(find "$committed" -type f | wc -l)
  nice -n 19 "$PWD/$build/$t" -merge=1 -timeout=10 -rss_limit_mb=2048 "$committed" "$dir/small" >>"$dir/merge.log" 2>&1
  added=$(( $(find "$committed" -type f | wc -l) - before ))
  findings=0
  for f in "$dir"/artifacts/*; do
    [[ -f $f ]] || continue
    findings=$((findings + 1))
    mkdir -p "tests/fuzz/regressions/$t"
    cp "$f" "tests/fuzz/regressions/$t/"
  done
  printf '%-18s %7s  %4s  %-10s  %8s  %7s\n' "$t" "$cpu" "$(cat "$dir/runs")" "$execs" "$findings" "$added"
done
