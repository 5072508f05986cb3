#!/usr/bin/env bash
# Installs the web tests' DevTools-protocol client (puppeteer-core, as pinned by
# tests/web/package-lock.json) into tests/web/node_modules, unless that lock is installed.
set -euo pipefail
cd "$(dirname "$0")/../tests/web"
if ! command -v npm >/dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
if ! cmp -s package-lock.json node_modules/.installed-package-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-package-lock.json
fi
