#!/usr/bin/env bash
# Installs what is missing, builds, and runs the viewer on objs/mountains.obj.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target viewer
if [[ -z "${DISPLAY:-}" ]]; then
  echo "No DISPLAY: running the viewer on a private Xvfb (close it with Ctrl+C)." >&2
  exec tools/with-display.sh ./build/viewer "$@"
fi
exec ./build/viewer "$@"
