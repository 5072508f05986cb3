#!/usr/bin/env bash
# Runs a command on a private Xvfb with the openbox window manager, so that minimising,
# restoring and closing go through a real window manager. Always starts its own display,
# even when DISPLAY is set: a window manager must not take over a display that other
# tests share.
set -euo pipefail
command -v openbox >/dev/null || { echo "wm-display: openbox is not installed" >&2; exit 1; }
log=$(mktemp /tmp/kestrum-wm-XXXXXX.log)
for n in $(seq 150 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >>"$log" 2>&1 &
  xvfb=$!
  wm=
  trap 'kill $wm $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$log"' EXIT
  for _ in $(seq 50); do
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  # Another run may have taken the number between the test and the start.
  kill -0 $xvfb 2>/dev/null || { trap - EXIT; wait $xvfb 2>/dev/null || true; continue; }
  export DISPLAY=":$n"
  export LIBGL_ALWAYS_SOFTWARE=1
  openbox --sm-disable >>"$log" 2>&1 &
  wm=$!
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  "$@"
  exit $?
done
echo "wm-display: no free display number" >&2
exit 1
