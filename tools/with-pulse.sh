#!/usr/bin/env bash
# Runs a command beside a private PulseAudio daemon: one null sink, "out" (48 kHz), whose
# monitor source "out.monitor" records what is played. XDG_RUNTIME_DIR points the command
# (and any libpulse client it starts, Wine's included) at that daemon alone.
#   with-pulse.sh COMMAND...
set -euo pipefail
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
unset PULSE_SERVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-target=stderr \
  --log-level=error -L "module-null-sink sink_name=out rate=48000 format=float32le" \
  -L "module-native-protocol-unix auth-anonymous=1" -L "module-always-sink" &
daemon=$!
trap 'kill $daemon 2>/dev/null || true; wait $daemon 2>/dev/null || true; rm -rf "$runtime"' EXIT
deadline=$((SECONDS + 120))
until [[ -S $runtime/pulse/native ]]; do
  kill -0 $daemon 2>/dev/null || { echo "with-pulse.sh: the PulseAudio daemon ended" >&2; exit 1; }
  ((SECONDS < deadline)) || { echo "with-pulse.sh: the PulseAudio daemon did not start in 120 s" >&2; exit 1; }
  sleep 0.1
done
"$@"
