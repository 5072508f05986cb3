#!/usr/bin/env bash
# Starts, resizes, minimises, restores, types into and closes the viewer, CYCLES times
# (default 100), on a private Xvfb with the openbox window manager.
#
#   tools/lifecycle.sh [--build DIR] [CYCLES]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [[ "${1:-}" == --build ]]; then
  build=$2
  shift 2
fi
cycles=${1:-100}
[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target endurance_lifecycle_tests viewer >/dev/null
tools/wm-display.sh "$build/endurance_lifecycle_tests" "$build/viewer" --cycles="$cycles"
