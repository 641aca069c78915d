#!/usr/bin/env bash
# Brings an Appium 2 server with its test driver (@appium/fake-driver, a phone automation server
# serving a fixed app screen and page source) into its cache folder
# (${XDG_CACHE_HOME:-~/.cache}/vistrel/appium, or $VISTREL_APPIUM), at pinned versions, from npm.
# Prints the folder (the server's APPIUM_HOME); with --installed it never installs, it fails when
# they are missing (the tests run it so). Appium 2 runs on Node.js 18 or later.
# Start it:  APPIUM_HOME=$(scripts/appium.sh) "$(scripts/appium.sh)/node_modules/.bin/appium" --port 4723
set -euo pipefail

versions="appium@2.19.0 @appium/fake-driver@5.7.3"
target=${VISTREL_APPIUM:-${XDG_CACHE_HOME:-$HOME/.cache}/vistrel/appium}
if [ -x "$target/node_modules/.bin/appium" ] && [ "$(cat "$target/READY" 2>/dev/null)" = "$versions" ]; then
  echo "$target"
  exit 0
fi
if [ "${1:-}" = --installed ]; then
  echo "Appium is not installed in $target: run scripts/setup.sh" >&2
  exit 1
fi
echo "appium: installing $versions into $target" >&2
mkdir -p "$target"
# shellcheck disable=SC2086
(cd "$target" && npm install --no-audit --no-fund --silent $versions >&2)
echo "$versions" >"$target/READY"
echo "$target"
