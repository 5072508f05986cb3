#!/usr/bin/env bash
# Builds the reference of the public headers with Doxygen into FOLDER (default build/docs)
# and fails on any Doxygen warning, an undocumented public call among them.
#   tools/docs.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/docs}")
mkdir -p "$out"
{ cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = $out"; } | doxygen -
echo "The reference: $out/html/index.html"
