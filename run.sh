#!/usr/bin/env bash
# Installs what is missing, builds the viewer and the examples, and runs the viewer.
# ./run.sh --help says more.
set -euo pipefail
cd "$(dirname "$0")"
source tools/lib/configure.sh

usage() {
  cat <<'TEXT'
Usage: ./run.sh [VIEWER ARGUMENTS...]
       ./run.sh --windows [VIEWER ARGUMENTS...]
       ./run.sh --web [PORT]
       ./run.sh --docs
       ./run.sh --help

Builds the viewer and the examples in build/ and runs the viewer (on objs/mountains.obj
unless a model is named). The tests and benchmarks are not built: ./test.sh builds and
runs those. Without a display, the viewer runs on a private Xvfb.

  --windows  builds the Windows viewer (mingw-w64) in build-windows/ and runs it under Wine
  --web      builds the programs for the browser (Emscripten) in build-web/ and serves their
             pages on 127.0.0.1 (port 8080 unless PORT is given)
  --docs     builds the reference of the public headers (Doxygen) in build/docs/html/
  --help     shows this text and the viewer's own options

Missing Debian packages are installed first (apt-get, with sudo when not root), only those
of the build asked for:
  ./run.sh            tools/packages/run.txt
  ./run.sh --windows  tools/packages/windows.txt
  ./run.sh --web      tools/packages/web.txt
  ./run.sh --docs     tools/packages/docs.txt

Every other argument goes to the viewer:
TEXT
}

if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  usage
  # The viewer's own options, when it has been built; its help needs no display.
  if [[ -x build/viewer ]]; then
    echo
    build/viewer --help
  else
    echo "  (the viewer's options: ./run.sh once, then ./run.sh --help)"
  fi
  exit 0
fi
if [[ "${1:-}" == "--docs" ]]; then
  tools/ensure-packages.sh docs
  exec tools/docs.sh build/docs
fi
if [[ "${1:-}" == "--web" ]]; then
  # The browser build (Emscripten) in build-web/, served with the isolation headers that
  # its threads need.
  port=${2:-8080}
  tools/ensure-packages.sh web
  configure -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DCMAKE_BUILD_TYPE=Release \
    -DKESTRUM_BUILD_TESTS=OFF -DKESTRUM_BUILD_BENCH=OFF
  cmake --build build-web -j"$(nproc)" --target programs
  echo "Open http://127.0.0.1:$port/viewer.html in a browser (the examples: drawing.html, layers.html,"
  echo "input.html, console.html and sprites.html beside it). Ctrl+C stops the server."
  exec tools/serve-web.py build-web "$port"
fi
if [[ "${1:-}" == "--windows" ]]; then
  # The Windows build (mingw-w64), run under Wine in a prefix of its own in build-windows/.
  shift
  tools/ensure-packages.sh windows
  configure -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_TESTS=OFF -DKESTRUM_BUILD_BENCH=OFF
  cmake --build build-windows -j"$(nproc)" --target viewer
  export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wine-run" WINEDLLOVERRIDES=mscoree,mshtml=
  # The prefix is made once, quietly: its set-up reports the runtimes switched off above.
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Setting up the Wine prefix in $WINEPREFIX (once)." >&2
    tools/with-display.sh wineboot --init >/dev/null 2>&1 || true
  fi
  if [[ -z "${DISPLAY:-}" ]]; then
    echo "No DISPLAY: running viewer.exe on a private Xvfb (close it with Ctrl+C)." >&2
    exec tools/with-display.sh wine build-windows/viewer.exe "$@"
  fi
  exec wine build-windows/viewer.exe "$@"
fi
tools/ensure-packages.sh run
# Only what run.txt installs is used: the tests and benchmarks stay out whatever else the
# machine happens to have.
configure -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_TESTS=OFF -DKESTRUM_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target programs
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: running the viewer on a private Xvfb (close it with Ctrl+C)." >&2
  exec tools/with-display.sh ./build/viewer "$@"
fi
exec ./build/viewer "$@"
