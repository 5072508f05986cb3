#!/usr/bin/env bash
# Soaks the viewer: frames headless on the test doubles (resident memory and live textures
# flat), the same under LeakSanitizer (nothing leaked at exit), then the real program in a
# window under Xvfb (resident memory sampled from /proc).
#
#   tools/soak.sh [--long] [--build DIR] [--lsan-build DIR]
#
# Short: 5,000 frames and 20 s in the window (what CI runs). --long: 100,000 frames and
# ten minutes. DIR defaults to build, the LeakSanitizer build to build-lsan.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=5000 seconds=20 build=build lsan=build-lsan
while [[ $# -gt 0 ]]; do
  case $1 in
    --long) frames=100000 seconds=600; shift ;;
    --build) build=$2; shift 2 ;;
    --lsan-build) lsan=$2; shift 2 ;;
    *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
[[ -f $lsan/CMakeCache.txt ]] ||
  cmake -S . -B "$lsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_SANITIZE=leak -DKESTRUM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target endurance_soak_tests endurance_window_tests viewer >/dev/null
cmake --build "$lsan" -j2 --target endurance_soak_tests >/dev/null

echo "== $frames frames headless"
KESTRUM_FRAME_THREADS=1 "$build/endurance_soak_tests" --frames="$frames"
echo "== $frames frames headless under LeakSanitizer"
LSAN_OPTIONS=detect_leaks=1 "$lsan/endurance_soak_tests" --frames="$frames"
echo "== $seconds s in a window"
tools/with-display.sh "$build/endurance_window_tests" "$build/viewer" --seconds="$seconds" \
  --gtest_filter='WindowSoak.*'
