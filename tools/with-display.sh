#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb started for it.
#   with-display.sh [--private] COMMAND...
# --private always starts a server of its own, even when DISPLAY works: the tests that
# look for their window, read what it shows or inject input run each on their own.
set -euo pipefail
# The engine takes Wayland first when it is announced: these commands are for X11.
unset WAYLAND_DISPLAY
private=
if [[ "${1:-}" == "--private" ]]; then
  private=1
  shift
fi
if [[ -z $private && -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb /dev/null
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true' EXIT
"$@"
