#!/usr/bin/env bash
# The viewer under ThreadSanitizer for 10,000 frames in a window while a second process
# injects 50,000 input events and 200 resizes; suppressions: tests/tsan.supp (Mesa only).
#
#   tools/threads-long.sh [--build DIR] [FRAMES [EVENTS [RESIZES]]]
#
# DIR is a ThreadSanitizer build (default build-tsan, configured as ./test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
if [[ "${1:-}" == --build ]]; then
  build=$2
  shift 2
fi
[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_SANITIZE=thread -DKESTRUM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target endurance_threads_tests viewer >/dev/null
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  tools/with-display.sh "$build/endurance_threads_tests" "$build/viewer" \
  --frames="${1:-10000}" --events="${2:-50000}" --resizes="${3:-200}"
