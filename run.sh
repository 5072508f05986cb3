#!/usr/bin/env bash
# Installs what is missing, builds the viewer and the examples, and runs the viewer on
# objs/mountains.obj. ./run.sh --windows does the same with the Windows build, under Wine.
# ./run.sh --web [PORT] builds them for the browser and serves their pages on 127.0.0.1
# (port 8080).
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == "--web" ]]; then
  # The browser build (Emscripten) in build-web/, served with the isolation headers that
  # its threads need.
  port=${2:-8080}
  tools/ensure-packages.sh web
  cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-web -j"$(nproc)" --target programs
  echo "Open http://127.0.0.1:$port/viewer.html in a browser (the examples: drawing.html, layers.html,"
  echo "input.html, console.html and sprites.html beside it). Ctrl+C stops the server."
  exec tools/serve-web.py build-web "$port"
fi
if [[ "${1:-}" == "--windows" ]]; then
  # The Windows build (mingw-w64), run under Wine in a prefix of its own in build-windows/.
  shift
  tools/ensure-packages.sh test
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-windows -j"$(nproc)" --target viewer
  export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wine-run" WINEDLLOVERRIDES=mscoree,mshtml=
  if [[ -z "${DISPLAY:-}" ]]; then
    echo "No DISPLAY: running viewer.exe on a private Xvfb (close it with Ctrl+C)." >&2
    exec tools/with-display.sh wine build-windows/viewer.exe "$@"
  fi
  exec wine build-windows/viewer.exe "$@"
fi
tools/ensure-packages.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target programs
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: running the viewer on a private Xvfb (close it with Ctrl+C)." >&2
  exec tools/with-display.sh ./build/viewer "$@"
fi
exec ./build/viewer "$@"
