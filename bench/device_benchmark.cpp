// Real screens: a 1920 x 1080 Xvfb screen captured into the registry (shared memory) beside the
// plain image request a Python screenshot path would use at best; a WebDriver screenshot split
// into the server's share and ours (decode and store); the whole look-decide-act cycle on
// headless Chromium (screenshot, find the button by colour, tap).

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/platform/Base64.h"
#include "vistrel/platform/HttpTransport.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/screens/DesktopDevice.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace {

using nlohmann::json;
using vistrel::api::AutoApi;

struct Xvfb {
  std::string display;
  std::unique_ptr<vistrel::test::ChildProcess> server;
  Xvfb() {
    int number = 60;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    display = ":" + std::to_string(number);
    server = std::make_unique<vistrel::test::ChildProcess>(std::vector<std::string>{
        "Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    vistrel::test::waitFor([&] {
      xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
      const bool up = !xcb_connection_has_error(c);
      xcb_disconnect(c);
      return up;
    });
  }
};

Xvfb& xvfb() {
  static Xvfb x;
  return x;
}

void BM_DesktopCaptureIntoRegistry(benchmark::State& state) {
  const auto device = vistrel::screens::DesktopDevice::open(xvfb().display, "");
  if (!device) return state.SkipWithError("no Xvfb");
  auto& api = AutoApi::getInstance();
  for (auto _ : state) {
    const std::string id = device->screenshot();
    if (id.size() != 32) return state.SkipWithError("capture failed");
    state.PauseTiming();
    api.recycleImage(id);
    state.ResumeTiming();
  }
  state.counters["shared_memory"] = device->sharedMemory();
}
BENCHMARK(BM_DesktopCaptureIntoRegistry)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Peer: one plain image request over the X connection, copied out (what XGetImage does).
void BM_Peer_PlainGetImage(benchmark::State& state) {
  xcb_connection_t* conn = xcb_connect(xvfb().display.c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  std::vector<std::uint8_t> copy;
  for (auto _ : state) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1920, 1080, ~0u),
        nullptr);
    if (!reply) return state.SkipWithError("no image");
    const std::uint8_t* data = xcb_get_image_data(reply);
    copy.assign(data, data + xcb_get_image_data_length(reply));
    std::free(reply);
    benchmark::DoNotOptimize(copy.data());
  }
  xcb_disconnect(conn);
}
BENCHMARK(BM_Peer_PlainGetImage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

struct Browser {
  int port = vistrel::test::freePort();
  std::unique_ptr<vistrel::test::ChildProcess> driver;
  std::unique_ptr<vistrel::screens::WebDriverDevice> device;
  Browser() {
    driver = std::make_unique<vistrel::test::ChildProcess>(std::vector<std::string>{
        "chromedriver", "--port=" + std::to_string(port), "--allowed-ips=127.0.0.1"});
    vistrel::test::waitFor([&] {
      return vistrel::http::HttpUtil::httpGet(endpoint() + "/status", std::nullopt, std::nullopt,
                                              500)
          .has_value();
    });
    const json capabilities = {
        {"browserName", "chrome"},
        {"goog:chromeOptions",
         {{"binary", "/usr/bin/chromium"},
          {"args",
           {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update"}},
          {"mobileEmulation",
           {{"deviceMetrics", {{"width", 390}, {"height", 844}, {"pixelRatio", 3}}}}}}}};
    device = vistrel::screens::WebDriverDevice::create(endpoint(), capabilities.dump());
    if (device) device->navigate("file://" VISTREL_EXAMPLES_DIR "/live.html");
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }
};

Browser& browser() {
  static Browser b;
  return b;
}

// The server's share: the screenshot command alone, the PNG text received.
void BM_WebDriverScreenshot_ServerShare(benchmark::State& state) {
  auto& b = browser();
  if (!b.device) return state.SkipWithError("no browser");
  vistrel::platform::HttpRequest request;
  request.url = b.endpoint() + "/session/" + b.device->sessionId() + "/screenshot";
  for (auto _ : state) {
    const auto response = vistrel::platform::sendHttp(request);
    if (!response || response->status != 200) return state.SkipWithError("no screenshot");
    benchmark::DoNotOptimize(response->body.data());
  }
}
BENCHMARK(BM_WebDriverScreenshot_ServerShare)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Our share: the answer parsed, the PNG decoded and stored in the registry.
void BM_WebDriverScreenshot_OurShare(benchmark::State& state) {
  auto& b = browser();
  if (!b.device) return state.SkipWithError("no browser");
  vistrel::platform::HttpRequest request;
  request.url = b.endpoint() + "/session/" + b.device->sessionId() + "/screenshot";
  const auto response = vistrel::platform::sendHttp(request);
  if (!response) return state.SkipWithError("no screenshot");
  const std::string text(response->body.begin(), response->body.end());
  auto& api = AutoApi::getInstance();
  for (auto _ : state) {
    const json answer = json::parse(text);
    const auto png = vistrel::platform::base64Decode(answer["value"].get<std::string>());
    const std::string id = api.addImage(vistrel::platform::PlatformImage::decode(*png));
    state.PauseTiming();
    api.recycleImage(id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WebDriverScreenshot_OurShare)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Look, decide, act: screenshot, the button by colour, a tap on it.
void BM_LookDecideActCycle(benchmark::State& state) {
  auto& b = browser();
  if (!b.device) return state.SkipWithError("no browser");
  auto& api = AutoApi::getInstance();
  for (auto _ : state) {
    const std::string shot = b.device->screenshot();
    // The button is green until the first tap, pink after it.
    json found;
    for (const char* colour : {"00A86B", "D81B60"}) {
      found = json::parse(
          api.findColor(
              json{{"imageId", shot}, {"firstColor", colour}, {"limit", 1}, {"orz", 1}}.dump()),
          nullptr, false);
      if (found.is_array() && !found.empty()) break;
    }
    if (!found.is_array() || found.empty()) return state.SkipWithError("no button");
    if (!b.device->tap(found[0]["x"].get<int>() + 30, found[0]["y"].get<int>() + 30)) {
      return state.SkipWithError("tap failed");
    }
    api.recycleImage(shot);
  }
}
BENCHMARK(BM_LookDecideActCycle)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
