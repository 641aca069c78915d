#!/usr/bin/env bash
# A local Selenium Grid 4 on loopback, each slot a headless Chromium behind Debian's chromedriver:
#   scripts/grid.sh [standalone]        one server holding one browser session      (default)
#   scripts/grid.sh hub N               a hub and N nodes, one browser session each
#   scripts/grid.sh stop                stops everything the last start started
#   scripts/grid.sh status              prints the hub's /status
# Options (before the form): --port P (the hub's port, default 4444; nodes take P+1111 on),
# --sessions S (sessions per node or standalone, default 1), --relay URL STEREOTYPE (with hub: one
# more node relaying sessions that match the stereotype, a JSON object of capabilities, to the
# phone automation server at URL, such as an Appium server; hub 0 has that node alone).
# Waits until every node has registered, then prints the URL that scripts and `vistrel run` use as
# their WebDriver endpoint. Nothing is downloaded at run time (SE_OFFLINE, Selenium Manager off);
# the server jar comes from scripts/selenium.sh. State, logs and process ids live in
# ${VISTREL_GRID_DIR:-/tmp/vistrel-grid-$UID}.
set -euo pipefail
cd "$(dirname "$0")/.."

port=4444
sessions=1
relays=()
while (($#)); do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --sessions) sessions=$2; shift 2 ;;
    --relay) relays+=("$2" "$3"); shift 3 ;;
    *) break ;;
  esac
done
form=${1:-standalone}
state=${VISTREL_GRID_DIR:-/tmp/vistrel-grid-$(id -u)}
url="http://127.0.0.1:$port"

stop() {
  [ -f "$state/pids" ] || return 0
  # Each server runs in a process group of its own: its drivers and browsers end with it.
  while read -r pid; do kill -TERM -- "-$pid" 2>/dev/null || true; done <"$state/pids"
  for _ in $(seq 100); do
    alive=0
    while read -r pid; do kill -0 -- "-$pid" 2>/dev/null && alive=1; done <"$state/pids"
    ((alive)) || break
    sleep 0.1
  done
  while read -r pid; do kill -KILL -- "-$pid" 2>/dev/null || true; done <"$state/pids"
  rm -f "$state/pids" "$state/url"
}

case "$form" in
  stop) stop; exit 0 ;;
  status) curl -fsS "$(cat "$state/url" 2>/dev/null || echo "$url")/status"; echo; exit 0 ;;
  standalone) nodes=0 ;;
  hub)
    nodes=${2:-2}
    [[ "$nodes" =~ ^[0-9]+$ ]] && ((nodes + ${#relays[@]} > 0)) ||
      { echo "grid: hub N needs a number of nodes" >&2; exit 2; }
    ;;
  *) echo "usage: scripts/grid.sh [--port P] [--sessions S] [--relay URL STEREOTYPE]... [standalone | hub N | stop | status]" >&2; exit 2 ;;
esac

for program in java chromium chromedriver curl python3; do
  command -v "$program" >/dev/null || { echo "grid: $program is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
jar=$(scripts/selenium.sh --installed)
stop
if curl -fsS -m 2 "$url/status" >/dev/null 2>&1; then
  echo "grid: something already answers at $url (another grid? scripts/grid.sh stop stops the one started from $state)" >&2
  exit 1
fi
mkdir -p "$state"
: >"$state/pids"

# Detection off: the Debian driver and browser are named explicitly.
cat >"$state/node.toml" <<TOML
[node]
detect-drivers = false
selenium-manager = false
max-sessions = $sessions

[[node.driver-configuration]]
display-name = "chromium"
stereotype = '{"browserName": "chrome", "goog:chromeOptions": {"binary": "$(command -v chromium)"}}'
max-sessions = $sessions
webdriver-executable = "$(command -v chromedriver)"
TOML

export SE_OFFLINE=true
java_options=(-Xmx${VISTREL_GRID_HEAP:-384m} -XX:+UseSerialGC)
start() {  # NAME ARGS...: one server in a process group of its own
  local name=$1
  shift
  setsid java "${java_options[@]}" -jar "$jar" "$@" >"$state/$name.log" 2>&1 </dev/null &
  echo $! >>"$state/pids"
}
if [ "$form" = standalone ]; then
  start standalone standalone --host 127.0.0.1 --port "$port" --config "$state/node.toml" \
    --reject-unsupported-caps true --session-request-timeout 60
  wanted=1
else
  start hub hub --host 127.0.0.1 --port "$port" --publish-events "tcp://127.0.0.1:$((port + 1))" \
    --subscribe-events "tcp://127.0.0.1:$((port + 2))" --reject-unsupported-caps true \
    --session-request-timeout 60
  for i in $(seq "$nodes"); do
    start "node$i" node --host 127.0.0.1 --port $((port + 1110 + i)) --hub "$url" \
      --publish-events "tcp://127.0.0.1:$((port + 1))" --subscribe-events "tcp://127.0.0.1:$((port + 2))" \
      --config "$state/node.toml"
  done
  wanted=$nodes
  for ((r = 0; r < ${#relays[@]}; r += 2)); do
    n=$((r / 2 + 1))
    cat >"$state/relay$n.toml" <<TOML
[node]
detect-drivers = false
selenium-manager = false

[relay]
url = "${relays[r]}"
status-endpoint = "/status"
configs = ["$sessions", '${relays[r + 1]}']
TOML
    start "relay$n" node --host 127.0.0.1 --port $((port + 1210 + n)) --hub "$url" \
      --publish-events "tcp://127.0.0.1:$((port + 1))" --subscribe-events "tcp://127.0.0.1:$((port + 2))" \
      --config "$state/relay$n.toml"
    wanted=$((wanted + 1))
  done
fi
echo "$url" >"$state/url"

# Ready when every node has registered with its slots (/status alone reads "not ready" while
# every slot is busy, and "ready" with one node of several).
for _ in $(seq 600); do
  up=$(curl -fsS "$url/status" 2>/dev/null | python3 -c '
import json, sys
nodes = json.load(sys.stdin)["value"].get("nodes", [])
print(sum(1 for n in nodes if n.get("availability") == "UP"))' 2>/dev/null || echo 0)
  if ((up >= wanted)); then
    echo "$url"
    exit 0
  fi
  while read -r pid; do
    kill -0 "$pid" 2>/dev/null || { echo "grid: a server ended while starting (logs in $state)" >&2; tail -n 20 "$state"/*.log >&2; stop; exit 1; }
  done <"$state/pids"
  sleep 0.2
done
echo "grid: not ready after 120 s (logs in $state)" >&2
stop
exit 1
