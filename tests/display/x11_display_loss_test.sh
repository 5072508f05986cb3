#!/usr/bin/env bash
# Kills the X server under a running program, again and again: the program must end with
# exit code 1 and one line on standard error, never a crash or a hang.
#   x11_display_loss_test.sh PROGRAM ROUNDS [ARGS...]
set -uo pipefail
program=$1 rounds=$2
shift 2
source "$(dirname "$0")/../../tools/lib/xvfb.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for round in $(seq "$rounds"); do
  start_xvfb "$work/xvfb.log" || exit 1
  (cd "$work" && exec "$program" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
  # Let the program come up and draw for a while; the later rounds kill the server at
  # other moments of the frame, from before the window exists to well after.
  sleep "0.$((round * 37 % 10))$((round % 10))"
  kill -9 "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  status=
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; status=$?; break; }
    sleep 0.1
  done
  if [[ -z $status ]]; then
    kill -9 "$pid" 2>/dev/null
    echo "round $round: the program still ran 10 s after the server went away"
    failures=$((failures + 1))
    continue
  fi
  lines=$(grep -c '' "$work/err")
  if [[ $status -ne 1 || $lines -ne 1 ]] || ! grep -q '^kestrum: ' "$work/err"; then
    echo "round $round: exit code $status, standard error:"
    cat "$work/err"
    failures=$((failures + 1))
  fi
done
echo "$((rounds - failures)) of $rounds rounds ended with exit code 1 and one line"
[[ $failures -eq 0 ]]
