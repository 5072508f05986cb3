#!/usr/bin/env bash
# Makes the picture at the top of the README, docs/viewer.png: builds the viewer, runs it
# on a private Xvfb, presses F12 once it has drawn a few frames, and moves the screenshot
# it saved into docs/. Any other program built on the engine works too:
#   tools/screenshot.sh [program [picture]]     (default: build/viewer docs/viewer.png)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=$(realpath -m "${1:-build/viewer}")
picture=$(realpath -m "${2:-docs/viewer.png}")
if [[ $# -eq 0 ]]; then
  tools/ensure-packages.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target viewer
fi
if ! command -v xdotool >/dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends xdotool >/dev/null
fi

# The program runs in a scratch folder, where it saves the screenshot; the viewer loads
# objs/mountains.obj from there.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/objs" "$scratch/objs"

export program scratch
tools/with-display.sh bash -c '
  set -euo pipefail
  cd "$scratch"
  "$program" >output.txt &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=$(timeout 30 xdotool search --sync --class VOK_KESTRUM | head -1) || true
  [[ -n "$window" ]] || { echo "screenshot.sh: no window appeared" >&2; cat output.txt >&2; exit 1; }
  # The title shows the frame rate once the first frame is drawn; then let a few more pass.
  for _ in $(seq 300); do
    xdotool getwindowname "$window" | grep -q "FPS:" && break
    sleep 0.1
  done
  sleep 1
  # Held until the program says it saved: it reads the key once a frame.
  xdotool windowfocus --sync "$window" keydown F12
  for _ in $(seq 100); do
    grep -q "^Screenshot saved to" output.txt && break
    sleep 0.1
  done
  xdotool keyup F12
  cat output.txt
'
saved=$(ls "$scratch"/screenshot-*.png 2>/dev/null | head -1)
[[ -n "$saved" ]] || { echo "screenshot.sh: no screenshot was saved" >&2; exit 1; }
mkdir -p "$(dirname "$picture")"
mv "$saved" "$picture"
echo "Wrote $picture"
