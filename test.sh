#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, stage by stage. Every stage runs
# even when an earlier one failed; a table of the stages ends the run, and the exit code is
# non-zero when any failed.
#   ./test.sh            every stage
#   ./test.sh STAGE...   only these (build linux display clang tsan fuzz windows web)
# With KESTRUM_BUILD_ONLY set, the windows and web stages build and run no test.
set -uo pipefail
cd "$(dirname "$0")"
source tools/lib/configure.sh
tools/ensure-packages.sh test || exit 1
jobs=$(nproc)
# A test that needs a display starts an Xvfb (or a headless compositor) of its own.
ctest_run() { ctest --no-tests=error --output-on-failure "$@"; }

stage_build() {
  configure -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_TESTS=ON
  cmake --build build -j"$jobs"
}
# Everything of build/ that needs no window.
stage_linux() { ctest_run --test-dir build -j"$jobs" -LE 'tsan|fuzz|display|wayland'; }
# The X11 and Wayland window tests.
stage_display() { ctest_run --test-dir build -j"$jobs" -L 'display|wayland'; }

# The drawing tests built with clang too: whether the fills may store runs directly
# depends on how the compiler lays out virtual calls. Only that program is built.
stage_clang() {
  CC=clang CXX=clang++ configure -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-clang -j"$jobs" --target engine_draw_tests
  ctest_run --test-dir build-clang -R '^engine_draw_tests$'
}

# The threaded tests again under ThreadSanitizer: only the programs of label tsan are built
# (a test's name is its program's).
stage_tsan() {
  configure -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_SANITIZE=thread -DKESTRUM_BUILD_EXAMPLES=OFF
  local tests known targets=()
  tests=$(ctest --test-dir build-tsan -N -L tsan | sed -n 's/^ *Test *#[0-9]*: //p')
  known=$(cmake --build build-tsan --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
  for test in $tests; do
    grep -qx "$test" <<<"$known" && targets+=(--target "$test")
  done
  cmake --build build-tsan -j"$jobs" "${targets[@]}"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest_run --test-dir build-tsan -L tsan
}

# The parsers of outside input under libFuzzer with AddressSanitizer and UBSan: replay the
# committed seeds, then fuzz each target briefly.
stage_fuzz() {
  CC=clang CXX=clang++ configure -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_FUZZ=ON
  cmake --build build-fuzz -j"$jobs"
  ctest --test-dir build-fuzz --no-tests=ignore --output-on-failure -j"$jobs" -L fuzz
}

# The Windows build, cross-compiled with mingw-w64: every test under Wine (label windows).
stage_windows() {
  configure -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_EXAMPLES=OFF
  cmake --build build-windows -j"$jobs"
  [[ -z "${KESTRUM_BUILD_ONLY:-}" ]] || return 0
  tools/with-display.sh ctest --test-dir build-windows --no-tests=error --output-on-failure -j"$jobs" -L windows
}

# The browser build (Emscripten, WebGL), its pages driven in headless chromium through the
# DevTools protocol with the pinned puppeteer-core (label web). The image test compares the
# browser's decoders with the Linux loader, through web_image_reference of build/.
stage_web() {
  tools/web-test-client.sh
  configure -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DCMAKE_BUILD_TYPE=Release \
    -DKESTRUM_BUILD_TESTS=ON -DKESTRUM_IMAGE_REFERENCE="$PWD/build/web_image_reference"
  cmake --build build-web -j"$jobs"
  [[ -z "${KESTRUM_BUILD_ONLY:-}" ]] || return 0
  ctest_run --test-dir build-web -L web
}

export jobs
export -f configure ctest_run stage_build stage_linux stage_display stage_clang stage_tsan stage_fuzz \
  stage_windows stage_web
all=(build linux display clang tsan fuzz windows web)
stages=("$@")
((${#stages[@]})) || stages=("${all[@]}")
for stage in "${stages[@]}"; do
  [[ " ${all[*]} " == *" $stage "* ]] || { echo "unknown stage: $stage (stages: ${all[*]})" >&2; exit 2; }
done

results=()
passed=0
failed=0
for stage in "${stages[@]}"; do
  echo "=== stage $stage"
  start=$SECONDS
  # In a shell of its own with errexit, so that the stage stops at its first failing step
  # and the next stage still runs (in a subshell tested by `if`, errexit would be ignored).
  if bash -e -o pipefail -c "stage_$stage"; then result=passed; ((++passed)); else result=FAILED; ((++failed)); fi
  results+=("$(printf '%-8s %-7s %5d s' "$stage" "$result" $((SECONDS - start)))")
done

echo
echo "stage    result  time"
printf '%s\n' "${results[@]}"
echo "stages: $passed passed, $failed failed"
((failed == 0))
