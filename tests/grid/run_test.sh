#!/usr/bin/env bash
# Two scenarios through a local Selenium Grid (a hub and two nodes on loopback), side by side:
#   tests/grid/run_test.sh VISTREL_COMMAND [PYTHON_PACKAGE_DIR]
# Both pass; each session lands on a node of its own (the hub's /status, read by the scenario
# while its session is open, names the node holding it); the report holds both. With the Python
# package: two threads of one program do the same, each with its own session. The grid is
# stopped at the end, also on failure.
set -euo pipefail
vistrel=$1
python_package=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
export VISTREL_GRID_DIR=$work/grid
port=$((20000 + RANDOM % 20000))
trap '"$root/scripts/grid.sh" stop; rm -rf "$work"' EXIT

endpoint=$("$root/scripts/grid.sh" --port "$port" hub 2)
status=0
"$vistrel" run "$here/tap-by-colour.jsonl" "$here/tap-by-node.jsonl" --parallel 2 \
  --report "$work/report" --set "endpoint=$endpoint" --set "page=file://$root/examples/live.html" \
  >"$work/out.jsonl" 2>"$work/err.txt" || status=$?
if ((status != 0)); then
  echo "vistrel run exited with $status" >&2
  cat "$work/err.txt" >&2
  cut -c1-300 "$work/out.jsonl" >&2
  exit 1
fi

/usr/bin/python3 - "$work/report" <<'PY'
import json, pathlib, sys
report = pathlib.Path(sys.argv[1])
nodes = {}
for folder in ("01-tap-by-colour", "02-tap-by-node"):
    lines = [json.loads(l) for l in (report / folder / "responses.jsonl").read_text().splitlines()]
    errors = [l for l in lines if "error" in l]
    assert not errors, f"{folder}: {errors}"
    session = lines[1]["result"]
    status = json.loads(lines[2]["result"])
    holding = [n["uri"] for n in status["value"]["nodes"]
               for s in n["slots"] if s.get("session") and s["session"]["sessionId"] == session]
    assert len(holding) == 1, f"{folder}: session {session} on {holding}"
    nodes[folder] = holding[0]
    # The last step reads the page's own text: three taps landed.
    assert lines[-2]["result"]["node"]["label"] == "click 3", lines[-2]
    counts = json.loads((report / folder / "summary.json").read_text())
    assert counts["requests"] == len(lines) and counts["failures"] == 0, counts
assert len(set(nodes.values())) == 2, f"both sessions on one node: {nodes}"
page = (report / "index.html").read_text()
for name in ("tap-by-colour.jsonl", "tap-by-node.jsonl", "01-tap-by-colour/index.html"):
    assert name in page, name
print("grid: two scenarios on", ", ".join(sorted(nodes.values())))
PY

[ -n "$python_package" ] || exit 0
PYTHONPATH=$python_package /usr/bin/python3 - "$endpoint" "file://$root/examples/live.html" <<'PY'
import json, sys, threading, urllib.request
import vistrel

endpoint, page = sys.argv[1:]
caps = {"browserName": "chrome", "goog:chromeOptions": {
    "binary": "/usr/bin/chromium",
    "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    "mobileEmulation": {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 2}}}}
both_open = threading.Barrier(2, timeout=60)
nodes, failures = {}, []

def scenario(name):
    try:
        with vistrel.WebDriver(endpoint, caps, timeout_ms=60000) as phone:
            both_open.wait()
            status = json.load(urllib.request.urlopen(endpoint + "/status", timeout=10))
            nodes[name] = [n["uri"] for n in status["value"]["nodes"] for s in n["slots"]
                           if s.get("session") and s["session"]["sessionId"] == phone.session_id]
            phone.navigate(page)
            for _ in range(3):
                phone.tap(vistrel.Node(xpath="//button[@id='go']"))
            phone.wait(vistrel.Node(xpath="//div[@id='status'][contains(., 'click 3')]"))
    except Exception as e:  # noqa: BLE001 (reported below)
        failures.append(f"{name}: {e!r}")

threads = [threading.Thread(target=scenario, args=(n,)) for n in ("a", "b")]
for t in threads:
    t.start()
for t in threads:
    t.join()
assert not failures, failures
assert sorted(len(v) for v in nodes.values()) == [1, 1], nodes
assert nodes["a"] != nodes["b"], nodes
print("grid: two Python threads on", nodes["a"][0], "and", nodes["b"][0])
PY
