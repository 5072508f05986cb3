#!/usr/bin/env bash
# Fuzzes targets for a long time, all at once, at the lowest CPU priority; then merges new
# coverage back into the committed corpora and copies every finding to
# tests/fuzz/regressions/<target>/, which the normal build's regression test replays.
#
#   tools/fuzz-long.sh [--build DIR] [--no-build] [--cpu] [--resume] MINUTES [TARGET...]
#
# TARGET is any of obj_fuzz image_png_fuzz image_jpeg_fuzz image_header_fuzz archive_fuzz import_fuzz
# import_message_fuzz
# (default: all).
# Run it as `setsid tools/fuzz-long.sh ...` to make it yield to everything else (see below).
# MINUTES is wall time per target; on a busy machine a niced fuzzer gets less CPU than
# that, so the summary gives the CPU minutes each one actually used. With --cpu, MINUTES
# is CPU time: each fuzzer runs, in as many runs as it takes, until it has used that much.
# DIR is a clang build with -DKESTRUM_FUZZ=ON (default build-fuzz, built if missing).
# --no-build fuzzes the binaries already in DIR as they are.
# --resume goes on from the work files of an earlier run (with --cpu, the CPU time it
# used counts towards MINUTES) instead of starting afresh.
# Work files, logs and findings stay in DIR/long/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
rebuild=1
cpu_mode=0
resume=0
while [[ "${1:-}" == --* ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --no-build) rebuild=0; shift ;;
    --cpu) cpu_mode=1; shift ;;
    --resume) resume=1; shift ;;
    *) echo "fuzz-long: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
minutes=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(obj_fuzz image_png_fuzz image_jpeg_fuzz image_header_fuzz archive_fuzz import_fuzz import_message_fuzz)

# Corpus files at or above this size are not committed.
small_bytes=4096
# Seconds of wall time for one input. A niced fuzzer on a busy machine may wait long for
# the CPU: every timeout is replayed at normal priority before it counts.
unit_seconds=120
# Findings per target before its run stops restarting the fuzzer.
max_findings=20

corpus_of() {
  case $1 in
    obj_fuzz) echo tests/fuzz/corpus/obj ;;
    image_png_fuzz) echo tests/fuzz/corpus/png ;;
    image_jpeg_fuzz) echo tests/fuzz/corpus/jpeg ;;
    image_header_fuzz) echo tests/fuzz/corpus/header ;;
    archive_fuzz) echo tests/fuzz/corpus/archive ;;
    import_fuzz) echo tests/fuzz/corpus/import ;;
    import_message_fuzz) echo tests/fuzz/corpus/import_message ;;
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

# Inputs that made a fuzzer stop: crashes, timeouts, leaks, running out of memory. Slow
# inputs that it only reports are not findings.
findings_in() {
  find "$1/artifacts" -type f ! -name 'slow-unit-*' | wc -l
}

# One target: restart the fuzzer after each finding until the time is used up. The bash
# `time` keyword writes the user and system time of every run to DIR/long/<target>/times.
fuzz_one() {
  local t=$1 dir=$build/long/$1 fuzzer=$PWD/$build/$1
  if (( ! resume )) || [[ ! -f $dir/times ]]; then
    rm -rf "$dir"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp -r "$(corpus_of "$t")"/. "$dir/corpus/"
    : >"$dir/times"
  fi
  local deadline=$(( $(date +%s) + minutes * 60 )) rc left found now
  while true; do
    if (( cpu_mode )); then
      # A run of `left` wall seconds uses at most `left` CPU seconds.
      left=$(awk -v m="$minutes" '{ s += $1 + $2 } END { printf "%d", m * 60 - s }' "$dir/times")
      (( left >= 10 )) || break
    else
      left=$(( deadline - $(date +%s) ))
      (( left > 0 )) || break
    fi
    # Runs of at most ten minutes, so that a run cut short loses little of the count.
    (( left <= 600 )) || left=600
    found=$(findings_in "$dir")
    TIMEFORMAT='%U %S'
    { time nice -n 19 "$fuzzer" -max_total_time="$left" -timeout="$unit_seconds" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        "$dir/corpus" >>"$dir/log" 2>&1; rc=$?; } 2>>"$dir/times" || true
    now=$(findings_in "$dir")
    if (( rc != 0 && now == found )); then
      echo "fuzz-long: $t failed without a finding, see $dir/log" >&2
      break
    fi
    (( now < max_findings )) || break
  done
}

# Linux may schedule each session's processes as one group, the groups sharing the CPU
# equally whatever their processes' nice values. Started in a session of its own (setsid),
# the script lowers that group too, so that the fuzzers yield to all other work; in a
# shared session it leaves the group alone, which would lower everything else in it.
if [[ $(ps -o sid= -p $$ | tr -d ' ') == "$$" && -w /proc/self/autogroup ]]; then
  echo 19 >/proc/self/autogroup 2>/dev/null || true
fi
# The image and OBJ targets write every input to a scratch file. On a disk, rewriting it
# thousands of times a second keeps the fuzzers waiting on writeback: keep those files in
# memory when the machine has a tmpfs.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  TMPDIR=$(mktemp -d /dev/shm/fuzz-long.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
for t in "${targets[@]}"; do
  fuzz_one "$t" &
done
wait

echo "target             cpu-min  runs  execs       findings  unconfirmed  corpus+"
for t in "${targets[@]}"; do
  dir=$build/long/$t
  committed=$(corpus_of "$t")
  cpu=$(awk '{ s += $1 + $2 } END { printf "%.1f", s / 60 }' "$dir/times")
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | awk '{ s += $2 } END { print s + 0 }')
  # Merge only small files into the committed corpus: -merge=1 adds a file from the scratch
  # corpus only when it reaches code the committed one does not (-use_counters=0: new hit
  # counts of code already reached do not count).
  rm -rf "$dir/small"
  mkdir -p "$dir/small"
  find "$dir/corpus" -type f -size -"${small_bytes}"c -exec cp {} "$dir/small/" \;
  before=$(find "$committed" -type f | wc -l)
  nice -n 19 "$PWD/$build/$t" -merge=1 -use_counters=0 -timeout="$unit_seconds" -rss_limit_mb=2048 "$committed" "$dir/small" >>"$dir/merge.log" 2>&1 \
    || echo "fuzz-long: merging $t failed, see $dir/merge.log" >&2
  added=$(( $(find "$committed" -type f | wc -l) - before ))
  # A finding counts when it fails again, alone and at normal priority, within 10 seconds
  # for one input; it then goes to the regression table.
  findings=0 unconfirmed=0
  for f in "$dir"/artifacts/*; do
    [[ -f $f && $(basename "$f") != slow-unit-* ]] || continue
    if timeout 300 "$PWD/$build/$t" -timeout=10 -rss_limit_mb=2048 "$f" >>"$dir/replay.log" 2>&1; then
      unconfirmed=$((unconfirmed + 1))
      continue
    fi
    findings=$((findings + 1))
    mkdir -p "tests/fuzz/regressions/$t"
    cp "$f" "tests/fuzz/regressions/$t/"
  done
  printf '%-18s %7s  %4s  %-10s  %8s  %11s  %7s\n' "$t" "$cpu" "$(wc -l <"$dir/times")" "$execs" "$findings" \
    "$unconfirmed" "$added"
done
