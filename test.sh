#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
# Each test that needs a display starts an Xvfb of its own.
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs" -LE 'tsan|fuzz'

# The drawing tests built with clang too: whether the fills may store runs directly
# depends on how the compiler lays out virtual calls. Only that program is built.
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-clang -j"$jobs" --target engine_draw_tests
ctest --test-dir build-clang --no-tests=error --output-on-failure -R '^engine_draw_tests$'

# The threaded tests again under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_SANITIZE=thread -DKESTRUM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --no-tests=error --output-on-failure -L tsan

# The parsers of outside input under libFuzzer with AddressSanitizer and UBSan:
# replay the committed seeds, then fuzz each target briefly.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --no-tests=ignore --output-on-failure -L fuzz

# The Windows build, cross-compiled with mingw-w64: every test under Wine (label windows).
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-windows -j"$jobs"
tools/with-display.sh ctest --test-dir build-windows --no-tests=error --output-on-failure -j"$jobs" -L windows

# The browser build (Emscripten, WebGL), its pages driven in headless chromium through the
# DevTools protocol with the pinned puppeteer-core (label web). The image test compares the
# browser's decoders with the Linux loader, through web_image_reference of build/.
tools/web-test-client.sh
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DCMAKE_BUILD_TYPE=Release -DKESTRUM_BUILD_TESTS=ON \
  -DKESTRUM_IMAGE_REFERENCE="$PWD/build/web_image_reference" >/dev/null
cmake --build build-web -j"$jobs"
ctest --test-dir build-web --no-tests=error --output-on-failure -L web
