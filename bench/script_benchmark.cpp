// The script layer on a real X display (Xvfb, a 1170 x 2532 phone-sized screen, the desktop
// device): how soon a wait returns after its target is drawn, beside what it is made of (one
// screenshot, one search) in the same run; a loop of 10,000 looks, finds and taps without any
// explicit release, its resident memory at the start and the end; and the engine's share of a tap
// on a picture (the search and the conversions) on a 1170 x 2532 screenshot.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/native/FindColorMatBridge.h"
#include "vistrel/screens/DesktopDevice.h"
#include "vistrel/script/Waits.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace script = vistrel::script;

constexpr int kWidth = 1170, kHeight = 2532;
constexpr std::uint32_t kBackground = 0xF2F2F7, kGreen = 0x00A86B;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double residentMib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

// A phone-sized X screen with one window on it, into which a test draws.
struct Screen {
  std::string display;
  std::unique_ptr<vistrel::test::ChildProcess> server;
  xcb_connection_t* conn = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  std::unique_ptr<vistrel::screens::DesktopDevice> desktop;
  std::unique_ptr<script::Device> device;

  Screen() {
    int number = 70;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    display = ":" + std::to_string(number);
    server = std::make_unique<vistrel::test::ChildProcess>(
        std::vector<std::string>{"Xvfb", display, "-screen", "0",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                                 "-nolisten", "tcp", "-noreset"});
    vistrel::test::waitFor([&] {
      xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
      const bool up = !xcb_connection_has_error(c);
      xcb_disconnect(c);
      return up;
    });
    conn = xcb_connect(display.c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    window = xcb_generate_id(conn);
    const std::uint32_t values[] = {kBackground};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    xcb_map_window(conn, window);
    gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, window, 0, nullptr);
    xcb_flush(conn);
    desktop = vistrel::screens::DesktopDevice::open(display, "");
    if (desktop) device = script::deviceOf(*desktop);
    clear();
  }
  ~Screen() {
    if (conn) xcb_disconnect(conn);
  }
  void fill(std::uint32_t colour, xcb_rectangle_t r) {
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, &colour);
    xcb_poly_fill_rectangle(conn, window, gc, 1, &r);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));  // drawn when back
  }
  void clear() { fill(kBackground, {0, 0, kWidth, kHeight}); }
};

Screen& screen() {
  static Screen s;
  return s;
}

const script::Target& greenButton() {
  static const script::Target t = script::readTarget(json{{"colour", "00A86B"}});
  return t;
}

// From the moment the button is drawn to the moment wait returns it; beside it, one screenshot
// alone and one search alone.
void BM_WaitLatency(benchmark::State& state) {
  auto& s = screen();
  if (!s.device) return state.SkipWithError("no Xvfb");
  std::vector<double> latencies, shots, searches;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      s.clear();
      std::atomic<Clock::rep> drawnAt{0};
      std::thread painter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + 7 * i));
        // The painter's own connection: drawing does not wait for the looking thread.
        xcb_connection_t* c = xcb_connect(s.display.c_str(), nullptr);
        xcb_gcontext_t gc = xcb_generate_id(c);
        const std::uint32_t colour = kGreen;
        xcb_create_gc(c, gc, s.window, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{300, 1200, 560, 140};
        xcb_poly_fill_rectangle(c, s.window, gc, 1, &r);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        drawnAt = Clock::now().time_since_epoch().count();
        xcb_disconnect(c);
      });
      const auto outcome =
          script::find(*s.device, greenButton(), {.timeoutMs = 5000, .intervalMs = 0}, false);
      const auto returned = Clock::now();
      painter.join();
      if (!outcome.match) return state.SkipWithError("the button was not found");
      latencies.push_back(ms(returned - Clock::time_point(Clock::duration(drawnAt.load()))));
    }
    auto& api = vistrel::api::AutoApi::getInstance();
    for (int i = 0; i < 30; ++i) {
      const auto start = Clock::now();
      const std::string id = s.device->screenshot();
      shots.push_back(ms(Clock::now() - start));
      const auto searched = Clock::now();
      script::locate(id, greenButton(), 1, std::nullopt, false);
      searches.push_back(ms(Clock::now() - searched));
      api.recycleImage(id);
    }
  }
  state.counters["wait_latency_ms"] = median(latencies);
  state.counters["screenshot_ms"] = median(shots);
  state.counters["search_ms"] = median(searches);
  state.counters["latency_over_shot_plus_search"] =
      median(latencies) / (median(shots) + median(searches));
}
BENCHMARK(BM_WaitLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 looks, finds and taps in a row, nothing released by hand.
void BM_TenThousandFindsAndTaps(benchmark::State& state) {
  auto& s = screen();
  if (!s.device) return state.SkipWithError("no Xvfb");
  s.clear();
  s.fill(kGreen, {300, 1200, 560, 140});
  const double start = residentMib();
  double peak = start;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const auto outcome =
          script::tapOn(*s.device, greenButton(), {.timeoutMs = 1000, .intervalMs = 0});
      if (!outcome.match) return state.SkipWithError("a tap found nothing");
      if (i % 500 == 0) peak = std::max(peak, residentMib());
    }
  }
  state.counters["rss_start_mib"] = start;
  state.counters["rss_end_mib"] = residentMib();
  state.counters["rss_peak_mib"] = peak;
  state.counters["rss_growth_mib"] = residentMib() - start;
}
BENCHMARK(BM_TenThousandFindsAndTaps)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's share of tap(Image(...)): the picture found on a 1170 x 2532 screenshot (a pixel
// image, converted for the search) and its centre worked out; the tap itself is the device's.
void BM_TapOnPictureEngineShare(benchmark::State& state) {
  auto& api = vistrel::api::AutoApi::getInstance();
  cv::Mat bgr = cv::imread(VISTREL_TEST_DATA "/pages/settings@3x.png"), rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  const std::string shotId = api.addImage(vistrel::native::FindColorMatBridge::matToUIImage(rgb));
  cv::Mat crop;
  cv::cvtColor(bgr(cv::Rect(93, 812, 160, 96)), crop, cv::COLOR_BGR2RGB);
  const std::string tmplId = api.addImage(vistrel::native::FindColorMatBridge::matToUIImage(crop));
  const script::Target target = script::readTarget(json{{"image", tmplId}});
  std::vector<double> times;
  for (auto _ : state) {
    // A fresh screenshot each time, as a device delivers them: nothing kept from the last search.
    state.PauseTiming();
    const std::string fresh = api.addImage(vistrel::native::FindColorMatBridge::matToUIImage(rgb));
    state.ResumeTiming();
    const auto start = Clock::now();
    const auto found = script::locate(fresh, target, 1, std::nullopt, false);
    times.push_back(ms(Clock::now() - start));
    if (found.matches.empty()) return state.SkipWithError("not found");
    state.PauseTiming();
    api.recycleImage(fresh);
    state.ResumeTiming();
  }
  state.counters["median_ms"] = median(times);
  api.recycleImage(shotId);
  api.recycleImage(tmplId);
}
BENCHMARK(BM_TapOnPictureEngineShare)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
