#!/usr/bin/env bash
# Makes the browser build's picture in the README, docs/viewer-web.png: builds the viewer
# for the browser, opens its page in headless chromium, and prints the frame rates that the
# title shows there.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ensure-packages.sh
tools/web-test-client.sh
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$(nproc)" --target viewer
node tests/web/screenshot.mjs "$@"
