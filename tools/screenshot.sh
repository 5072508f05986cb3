#!/usr/bin/env bash
# Pictures a program built on the engine without any display: runs it with the headless
# backend for FRAMES frames (default 1) and saves what the last one showed as PICTURE.
#   tools/screenshot.sh [PROGRAM [PICTURE [FRAMES]]]   (default: build/viewer docs/viewer.png)
# With no arguments it builds the viewer first and makes the picture at the top of the
# README. The program runs in a scratch folder that holds links to objs/ and examples/,
# where the viewer and the examples find their files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=$(realpath -m "${1:-build/viewer}")
picture=$(realpath -m "${2:-docs/viewer.png}")
frames=${3:-1}
if [[ $# -eq 0 ]]; then
  tools/ensure-packages.sh run
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target viewer
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/objs" "$scratch/objs"
ln -s "$root/examples" "$scratch/examples"
mkdir -p "$(dirname "$picture")"
(cd "$scratch" && KESTRUM_PLATFORM=headless KESTRUM_HEADLESS_FRAMES="$frames" KESTRUM_HEADLESS_SCREENSHOT="$picture" \
  "$program")
[[ -f "$picture" ]] || { echo "screenshot.sh: $program saved no picture" >&2; exit 1; }
echo "Wrote $picture"
