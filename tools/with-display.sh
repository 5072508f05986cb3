#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb started for it.
set -euo pipefail
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb /dev/null
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
"$@"
