#!/usr/bin/env bash
# Runs a command on a private headless Wayland compositor: sway with its headless backend
# (no screen, no input devices), drawing with pixman into memory. The Wayland twin of
# with-display.sh; every call starts a compositor of its own, so tests may run side by side.
#
#   with-wayland.sh COMMAND...
#
# The command sees WAYLAND_DISPLAY and XDG_RUNTIME_DIR for the compositor, SWAYSOCK for
# swaymsg (windows, pointer), and no DISPLAY. The output is 1920 x 1080 at (0, 0); the
# engine's windows (app id VOK_KESTRUM) float at their own size with their top-left corner
# at (0, 0) and no border, so that a capture of the output (grim) shows their pixels at
# known places. The tests type and point through virtual devices of their own.
#
# sway refuses to run as root: as root, the compositor runs as the user kestrum-wayland
# (created when missing) and the command stays root, which may use any user's socket.
set -euo pipefail
for tool in sway swaymsg; do
  command -v "$tool" >/dev/null || { echo "with-wayland: $tool is not installed (tools/packages.txt)" >&2; exit 1; }
done
(($#)) || { echo "usage: with-wayland.sh COMMAND..." >&2; exit 2; }

user=kestrum-wayland
run_as=()
if [[ $(id -u) -eq 0 ]]; then
  # Idempotent; useradd fails while another test holds the lock on /etc/passwd.
  for _ in $(seq 50); do
    id -u "$user" >/dev/null 2>&1 && break
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null || sleep 0.1
  done
  id -u "$user" >/dev/null 2>&1 || { echo "with-wayland: cannot create the user $user" >&2; exit 1; }
  run_as=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
fi

runtime=$(mktemp -d /tmp/kestrum-wayland-XXXXXX)
chmod 700 "$runtime"
cat >"$runtime/config" <<'EOF'
xwayland disable
output HEADLESS-1 mode 1920x1080 position 0 0
for_window [app_id="VOK_KESTRUM"] floating enable, border none, move position 0 0
EOF
[[ ${#run_as[@]} -eq 0 ]] || chown -R "$user" "$runtime"

compositor=
cleanup() {
  if [[ -n $compositor ]]; then
    kill "$compositor" 2>/dev/null || true
    wait "$compositor" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

# setpriv and env replace themselves, so $! is the compositor's process.
"${run_as[@]}" env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --config "$runtime/config" >"$runtime/log" 2>&1 &
compositor=$!

# Ready once its IPC socket answers; the Wayland socket exists by then.
ready=
for _ in $(seq 300); do
  sock=$(compgen -G "$runtime/sway-ipc.*.sock" | head -n 1 || true)
  if [[ -n $sock ]] && SWAYSOCK=$sock swaymsg -t get_version >/dev/null 2>&1; then ready=1; break; fi
  kill -0 "$compositor" 2>/dev/null || break
  sleep 0.1
done
display=$(compgen -G "$runtime/wayland-*" | grep -v '\.lock$' | head -n 1 || true)
if [[ -z $ready || -z $display ]]; then
  echo "with-wayland: sway did not come up; its output:" >&2
  cat "$runtime/log" >&2
  exit 1
fi

unset DISPLAY
export WAYLAND_DISPLAY=${display##*/} XDG_RUNTIME_DIR=$runtime SWAYSOCK=$sock
# In the background, so that a stop request (a test's timeout) ends the command and the
# compositor at once: bash runs traps only between commands.
"$@" &
command=$!
trap 'kill "$command" 2>/dev/null; exit 143' TERM INT
status=0
wait "$command" || status=$?
exit "$status"
