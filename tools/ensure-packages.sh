#!/usr/bin/env bash
# Installs the Debian packages of the named lists in tools/packages/ that are not installed
# yet: `run` (building and running: ./run.sh), `web` (the browser build: ./run.sh --web),
# `windows` (the Windows build under Wine: ./run.sh --windows) or `test` (all that and
# everything the tests and the other builds need: ./test.sh).
#   tools/ensure-packages.sh run|web|windows|test
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-test}" in
  run) lists=("$here/packages/run.txt") ;;
  web) lists=("$here/packages/web.txt") ;;
  windows) lists=("$here/packages/windows.txt") ;;
  test) lists=("$here/packages/run.txt" "$here/packages/web.txt" "$here/packages/windows.txt" "$here/packages/test.txt") ;;
  *) echo "usage: ensure-packages.sh run|web|windows|test" >&2; exit 2 ;;
esac
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "${lists[@]}")
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
