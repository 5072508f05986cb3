#!/usr/bin/env bash
# Runs the window stages of ./test.sh (display and Wayland, Windows under Wine, the browser)
# on a busy machine: eight processes that spin on the CPU and one that streams through
# memory run beside them, and are stopped when this ends. Tests that wait for time instead
# of effects fail here first.
#   tools/test-under-load.sh [--rounds N] [STAGE...]   (default: 1 round of display windows web)
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=1
if [[ "${1:-}" == "--rounds" ]]; then
  rounds=$2
  shift 2
fi
stages=("$@")
((${#stages[@]})) || stages=(display windows web)

# Builds first, on a quiet machine, so that the load falls on the tests: the Linux build,
# and the Windows and browser builds when their stages are asked for.
prebuild=(build)
for stage in "${stages[@]}"; do
  [[ "$stage" == windows || "$stage" == web ]] && prebuild+=("$stage")
done
KESTRUM_BUILD_ONLY=1 ./test.sh "${prebuild[@]}" || exit 1

hogs=()
stop_hogs() { ((${#hogs[@]})) && kill "${hogs[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_hogs EXIT
for _ in $(seq 8); do
  sh -c 'while :; do :; done' &
  hogs+=($!)
done
# Copies 256 MiB blocks of zeros, far beyond every cache, again and again.
sh -c 'while :; do dd if=/dev/zero of=/dev/null bs=256M count=64 2>/dev/null; done' &
hogs+=($!)

status=0
for round in $(seq "$rounds"); do
  echo "=== round $round of $rounds, under load (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
  ./test.sh "${stages[@]}" || status=1
done
exit $status
