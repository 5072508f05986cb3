#!/usr/bin/env bash
# Installs the Debian packages of the named lists in tools/packages/ that are not installed
# yet: `run` (building and running: ./run.sh), `web` (the browser build: ./run.sh --web),
# `windows` (the Windows build under Wine: ./run.sh --windows), `docs` (the reference:
# ./run.sh --docs) or `test` (all that and everything the tests and the other builds need:
# ./test.sh).
#   tools/ensure-packages.sh run|web|windows|docs|test
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-test}" in
  run) lists=("$here/packages/run.txt") ;;
  web) lists=("$here/packages/web.txt") ;;
  windows) lists=("$here/packages/windows.txt") ;;
  docs) lists=("$here/packages/docs.txt") ;;
  test) lists=("$here/packages/"{run,web,windows,docs,test}.txt) ;;
  *) echo "usage: ensure-packages.sh run|web|windows|docs|test" >&2; exit 2 ;;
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
