#!/usr/bin/env bash
# Runs a command on a private Xvfb with the openbox window manager, so that minimising,
# restoring and closing go through a real window manager. Always starts its own display,
# even when DISPLAY is set: a window manager must not take over a display that other
# tests share.
set -euo pipefail
# The engine takes Wayland first when it is announced: this display is for X11.
unset WAYLAND_DISPLAY
command -v openbox >/dev/null || { echo "wm-display: openbox is not installed" >&2; exit 1; }
source "$(dirname "$0")/lib/xvfb.sh"
log=$(mktemp /tmp/kestrum-wm-XXXXXX.log)
wm=
xvfb_pid=
trap 'kill $wm $xvfb_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$log"' EXIT
start_xvfb "$log" || { cat "$log" >&2; exit 1; }
openbox --sm-disable >>"$log" 2>&1 &
wm=$!
# The window manager is ready once it has announced itself on the root window.
announced=
for _ in $(seq 300); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then announced=1; break; fi
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $announced ]]; then
  echo "wm-display: openbox did not come up on $DISPLAY; its output and the server's:" >&2
  cat "$log" >&2
  exit 1
fi
"$@"
