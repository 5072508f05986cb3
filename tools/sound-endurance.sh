#!/usr/bin/env bash
# The mixer at length under ThreadSanitizer: 32 voices of sounds and music starting and
# stopping at random from two threads for SECONDS (default 600), each 10 ms block mixed on
# time. Run it on a quiet machine: a late block fails it.
#
#   tools/sound-endurance.sh [--build DIR] [SECONDS]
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
cmake --build "$build" -j2 --target sound_endurance_tests >/dev/null
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  "$build/sound_endurance_tests" --seconds="${1:-600}" --on-time
