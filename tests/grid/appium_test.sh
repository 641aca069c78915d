#!/usr/bin/env bash
# A phone behind the grid: an Appium 2 server with its test driver (scripts/appium.sh) on
# loopback, a hub whose one node relays to it (scripts/grid.sh --relay), and a scenario through
# the hub that takes a screenshot, reads the server's page source (Appium's own form: left, top,
# width, height) and taps an element found in it:
#   tests/grid/appium_test.sh VISTREL_COMMAND
set -euo pipefail
vistrel=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
export VISTREL_GRID_DIR=$work/grid
appium_home=$("$root/scripts/appium.sh" --installed)
appium_port=$((20000 + RANDOM % 20000))
hub_port=$((appium_port + 3))
APPIUM_HOME=$appium_home setsid "$appium_home/node_modules/.bin/appium" --address 127.0.0.1 \
  --port "$appium_port" >"$work/appium.log" 2>&1 </dev/null &
appium_pid=$!
trap 'kill -TERM -- "-$appium_pid" 2>/dev/null || true; "$root/scripts/grid.sh" stop; rm -rf "$work"' EXIT
for _ in $(seq 300); do
  curl -fsS "http://127.0.0.1:$appium_port/status" >/dev/null 2>&1 && break
  kill -0 "$appium_pid" 2>/dev/null || { cat "$work/appium.log" >&2; exit 1; }
  sleep 0.1
done

endpoint=$("$root/scripts/grid.sh" --port "$hub_port" \
  --relay "http://127.0.0.1:$appium_port" '{"platformName": "Fake", "appium:automationName": "Fake"}' hub 0)
app=$appium_home/node_modules/@appium/fake-driver/test/fixtures/app.xml
status=0
"$vistrel" run "$here/fake-phone.jsonl" --set "endpoint=$endpoint" --set "app=$app" \
  >"$work/out.jsonl" 2>"$work/err.txt" || status=$?
/usr/bin/python3 - "$work/out.jsonl" "$status" "$work/err.txt" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert sys.argv[2] == "0" and len(lines) == 6, (lines, open(sys.argv[3]).read())
assert lines[0]["result"]["handle"], lines[0]
assert lines[2]["result"] == "400", lines[2]  # the fake app's screen
tapped = lines[3]["result"]
assert tapped["kind"] == "node" and tapped["node"]["bounds"] == {"left": 21, "top": 15, "right": 52, "bottom": 17}, tapped
assert lines[4]["result"]["node"]["type"] == "MockWebView", lines[4]
assert lines[5]["result"] is True, lines[5]
print("grid: a relayed Appium session tapped", tapped["node"]["id"])
PY
