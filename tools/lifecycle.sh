#!/usr/bin/env bash
# Starts, resizes, minimises (hides), restores, types into and closes the viewer, CYCLES
# times (default 100): on a private Xvfb with the openbox window manager, or with
# --wayland on a private headless sway.
#
#   tools/lifecycle.sh [--build DIR] [--wayland] [CYCLES]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
wayland=
while [[ "${1:-}" == --* ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --wayland) wayland=1; shift ;;
    *) echo "usage: tools/lifecycle.sh [--build DIR] [--wayland] [CYCLES]" >&2; exit 2 ;;
  esac
done
cycles=${1:-100}
[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [[ -n $wayland ]]; then
  cmake --build "$build" -j2 --target endurance_lifecycle_wayland_tests wayland_seat_devices viewer >/dev/null
  tools/with-wayland.sh "$build/endurance_lifecycle_wayland_tests" "$build/wayland_seat_devices" "$build/viewer" \
    --cycles="$cycles"
else
  cmake --build "$build" -j2 --target endurance_lifecycle_tests viewer >/dev/null
  tools/wm-display.sh "$build/endurance_lifecycle_tests" "$build/viewer" --cycles="$cycles"
fi
