// A device farm through Selenium Grid on this machine: a hub and two nodes on loopback
// (scripts/grid.sh), each node one headless Chromium. Measured: a session's start and end through
// the hub; look-decide-act loops (screenshot, find the button by colour, tap it) per second with
// one session and with two side by side (each its own thread, as `vistrel run --parallel` or two
// Python threads run them); beside them the same loop on a chromedriver of its own (no hub); the
// memory of the hub, of a node and of a browser session. The summary gives the ratio of two
// sessions' loop rate to one's.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/platform/Process.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vistrel::screens::WebDriverDevice;

const json kCapabilities = {
    {"browserName", "chrome"},
    {"goog:chromeOptions",
     {{"binary", "/usr/bin/chromium"},
      {"args",
       {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update",
        "--disable-dev-shm-usage"}},
      {"mobileEmulation",
       {{"deviceMetrics", {{"width", 390}, {"height", 844}, {"pixelRatio", 3}}}}}}}};

struct Grid {
  fs::path state = fs::temp_directory_path() / ("vistrel-grid-bench-" + std::to_string(::getpid()));
  std::string endpoint;
  Grid() {
    ::setenv("VISTREL_GRID_DIR", state.c_str(), 1);
    const auto url =
        vistrel::platform::runProgram({VISTREL_SOURCE_DIR "/scripts/grid.sh", "--port",
                                       std::to_string(vistrel::test::freePort()), "hub", "2"});
    if (url) endpoint = url->substr(0, url->find('\n'));
  }
  ~Grid() {
    vistrel::platform::runProgramQuietly({VISTREL_SOURCE_DIR "/scripts/grid.sh", "stop"});
    std::error_code e;
    fs::remove_all(state, e);
  }
  // The servers' process ids (hub first), each the leader of its process group.
  std::vector<int> servers() const {
    std::vector<int> pids;
    std::ifstream in(state / "pids");
    for (int pid; in >> pid;) pids.push_back(pid);
    return pids;
  }
};

Grid& grid() {
  static Grid g;
  return g;
}

// Resident memory in MiB of the processes of a process group: the leader's own, and the rest.
std::pair<double, double> groupMemory(int group) {
  double leader = 0, rest = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    int parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp != group) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) {
        const double mib = std::stod(line.substr(6)) / 1024;
        (std::stoi(name) == group ? leader : rest) += mib;
      }
    }
  }
  return {leader, rest};
}

// One look-decide-act loop: a screenshot, the button found by its colour (green, or pink once
// tapped), a tap at the place found. False when any step failed.
bool loop(WebDriverDevice& device) {
  auto& api = vistrel::api::AutoApi::getInstance();
  const std::string id = device.screenshot();
  if (id.size() != 32) return false;
  json point;
  for (const char* colour : {"00A86B", "D81B60"}) {
    const std::string found = api.findColor(
        json{{"imageId", id}, {"firstColor", colour}, {"limit", 1}, {"orz", 1}}.dump());
    point = json::parse(found, nullptr, false);
    if (point.is_array() && !point.empty()) break;
  }
  api.recycleImage(id);
  if (!point.is_array() || point.empty()) return false;
  return device.tap(point[0]["x"].get<double>() + 20, point[0]["y"].get<double>() + 20);
}

std::map<std::string, double>& rates() {
  static std::map<std::string, double> all;
  return all;
}

void BM_Grid_SessionStart(benchmark::State& state) {
  if (grid().endpoint.empty()) return state.SkipWithError("no grid (scripts/grid.sh failed)");
  for (auto _ : state) {
    auto device = WebDriverDevice::create(grid().endpoint, kCapabilities.dump(), 60000);
    if (!device) return state.SkipWithError("no session through the hub");
    state.PauseTiming();
    device->close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Grid_SessionStart)->Iterations(3)->Unit(benchmark::kMillisecond);

// `sessions` sessions through `endpoint`, each looping in its own thread for the timed part.
void loops(benchmark::State& state, const std::string& endpoint, const std::string& name) {
  const int sessions = int(state.range(0));
  std::vector<std::unique_ptr<WebDriverDevice>> devices;
  for (int i = 0; i < sessions; ++i) {
    devices.push_back(WebDriverDevice::create(endpoint, kCapabilities.dump(), 60000));
    if (!devices.back()) return state.SkipWithError("no session");
    devices.back()->navigate("file://" VISTREL_EXAMPLES_DIR "/live.html");
  }
  if (name == "grid" && sessions == 2) {
    const auto servers = grid().servers();
    if (servers.size() >= 3) {
      state.counters["hub_rss_mib"] = groupMemory(servers[0]).first;
      const auto node = groupMemory(servers[1]);
      state.counters["node_rss_mib"] = node.first;
      state.counters["browser_session_rss_mib"] = node.second;
    }
  }
  constexpr int kLoops = 20;
  std::atomic<int> done{0}, failed{0};
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (auto& d : devices) {
      threads.emplace_back([&, device = d.get()] {
        for (int i = 0; i < kLoops; ++i) (loop(*device) ? done : failed) += 1;
      });
    }
    for (auto& t : threads) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  for (auto& d : devices) d->close();
  if (failed) return state.SkipWithError("a loop failed");
  const double rate = done / seconds;
  rates()[name + std::to_string(sessions)] = rate;
  state.counters["loops_per_s"] = rate;
  state.counters["loops_per_s_per_session"] = rate / sessions;
}

void BM_Grid_Loops(benchmark::State& state) {
  if (grid().endpoint.empty()) return state.SkipWithError("no grid (scripts/grid.sh failed)");
  loops(state, grid().endpoint, "grid");
}
BENCHMARK(BM_Grid_Loops)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peer: the same loop on a chromedriver of its own, no hub between.
void BM_Peer_DirectDriver_Loops(benchmark::State& state) {
  const int port = vistrel::test::freePort();
  vistrel::test::ChildProcess driver(
      {"chromedriver", "--port=" + std::to_string(port), "--allowed-ips=127.0.0.1"});
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
  vistrel::test::waitFor([&] {
    return vistrel::http::HttpUtil::httpGet(endpoint + "/status", std::nullopt, std::nullopt, 500)
        .has_value();
  });
  loops(state, endpoint, "direct");
}
BENCHMARK(BM_Peer_DirectDriver_Loops)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Summary(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (rates()["grid1"] > 0) state.counters["two_over_one"] = rates()["grid2"] / rates()["grid1"];
  if (rates()["direct1"] > 0)
    state.counters["hub_over_direct"] = rates()["grid1"] / rates()["direct1"];
}
BENCHMARK(BM_Summary)->Iterations(1);

}  // namespace
