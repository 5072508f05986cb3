#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release), writes the terrains they read, runs them,
# prints a table and plots frame time against triangle count (build-bench/frame_time.png).
#
#   bench/run.sh            # everything: headless benchmarks, then the viewer in a window
#   bench/run.sh --no-window
#   bench/run.sh --docs     # also copy the plot to docs/frame_time.png
#
# The machine should be otherwise idle: the headless figures are CPU time of the benchmark
# thread, the window figures wall-clock time.
set -euo pipefail
cd "$(dirname "$0")/.."
window=1
docs=0
for arg in "$@"; do
  case "$arg" in
    --no-window) window=0 ;;
    --docs) docs=1 ;;
    *) echo "usage: bench/run.sh [--no-window] [--docs]" >&2; exit 2 ;;
  esac
done

tools/ensure-packages.sh test
if ! command -v gnuplot >/dev/null; then
  echo "Installing gnuplot-nox for the plot"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
fi

out=build-bench
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DKESTRUM_BUILD_BENCH=ON -DKESTRUM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" --target kestrum_bench bench_window

# Terrains of about 20 thousand, 200 thousand and 2 million triangles; the generator gives
# the same file for the same arguments, so files from an earlier run are kept.
mkdir -p "$out/terrains"
terrain_args=()
for n in 20000 200000 2000000; do
  file="$out/terrains/mountains_$n.obj"
  if [[ ! -s "$file" ]]; then
    echo "Writing $file"
    python3 tools/mountains/mountains.py --triangles "$n" -o "$file.part"
    mv "$file.part" "$file"
  fi
  terrain_args+=("--terrain=$((n / 1000))k=$file")
done

"$out/kestrum_bench" "${terrain_args[@]}" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json

: >"$out/window.txt"
if ((window)); then
  # Each run measures presenting, the CPU frame alone and the window in turns.
  for mesh in objs/mountains.obj "$out"/terrains/mountains_{20000,200000,2000000}.obj; do
    line=$(tools/with-display.sh "$out/bench_window" --mesh "$mesh" --seconds 6)
    echo "window $(basename "$mesh"): $line"
    echo "$(basename "$mesh") $line" >>"$out/window.txt"
  done
fi

python3 bench/report.py "$out/bench.json" "$out/window.txt" "$out/frame_time.dat"
gnuplot -e "data='$out/frame_time.dat'; output='$out/frame_time.png'" bench/frame_time.gp
echo "Plot: $out/frame_time.png"
if ((docs)); then
  mkdir -p docs
  cp "$out/frame_time.png" docs/frame_time.png
  echo "Copied to docs/frame_time.png"
fi
