// End to end on an X server (Xvfb): a window drawn by the test, captured pixel for pixel and
// clicked through XTest.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/screens/DesktopDevice.h"

namespace vistrel::screens {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::uint32_t kBlue = 0x2050D0, kRed = 0xD03020, kYellow = 0xF0C020;
const std::string kWindowName = "vistrel test window";

// A 200 x 150 window at (100, 80): blue with a yellow square at (20, 30) of 40 x 40; a click
// turns it red and records where it landed.
class TestWindow {
 public:
  explicit TestWindow(const std::string& display, const std::string& name = kWindowName) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    connected_ = !xcb_connection_has_error(conn_);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    const std::uint32_t values[] = {screen_->white_pixel, 1,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen_->root, 100, 80, 200, 150, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(name.size()), name.data());
    gc_ = xcb_generate_id(conn_);
    xcb_create_gc(conn_, gc_, window_, 0, nullptr);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
    thread_ = std::thread([this] { run(); });
  }
  ~TestWindow() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(conn_);
  }
  bool connected() const { return connected_; }
  std::uint32_t id() const { return window_; }
  int clicks() const { return clicks_; }
  int clickX() const { return clickX_; }
  int clickY() const { return clickY_; }
  bool drawn() const { return drawn_; }

 private:
  void paint() {
    const auto fill = [&](std::uint32_t colour, xcb_rectangle_t r) {
      xcb_change_gc(conn_, gc_, XCB_GC_FOREGROUND, &colour);
      xcb_poly_fill_rectangle(conn_, window_, gc_, 1, &r);
    };
    fill(clicks_ ? kRed : kBlue, {0, 0, 200, 150});
    fill(kYellow, {20, 30, 40, 40});
    xcb_flush(conn_);
    drawn_ = true;
  }
  void run() {
    // Drawn once mapped (the first exposure may come before anyone listens), and on exposure.
    xcb_get_input_focus_reply_t* synced =
        xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    std::free(synced);
    paint();
    while (!stop_) {
      xcb_generic_event_t* event = xcb_poll_for_event(conn_);
      if (!event) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const auto type = event->response_type & 0x7F;
      if (type == XCB_EXPOSE) paint();
      if (type == XCB_BUTTON_PRESS) {
        const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
        clickX_ = press->event_x;
        clickY_ = press->event_y;
        ++clicks_;
        paint();
      }
      std::free(event);
    }
  }
  xcb_connection_t* conn_;
  bool connected_;
  xcb_screen_t* screen_;
  xcb_window_t window_;
  xcb_gcontext_t gc_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, drawn_{false};
  std::atomic<int> clicks_{0}, clickX_{-1}, clickY_{-1};
};

class Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int number = 70 + ::getpid() % 20;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    display = ":" + std::to_string(number);
    server = new test::ChildProcess(
        {"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server->started()) << "scripts/setup.sh installs xvfb";
    ASSERT_TRUE(test::waitFor([] {
      xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
      const bool up = !xcb_connection_has_error(c);
      xcb_disconnect(c);
      return up;
    }));
  }
  static void TearDownTestSuite() { delete server; }
  static std::string display;
  static test::ChildProcess* server;
  test::CapturedOutput console;
};
std::string Desktop::display;
test::ChildProcess* Desktop::server = nullptr;

std::string colourAt(const std::string& image, int x, int y) {
  return api::AutoApi::getInstance().pixelRGB(json{{"imageId", image}, {"x", x}, {"y", y}}.dump());
}

TEST_F(Desktop, CaptureHoldsExactlyWhatWasDrawn) {
  TestWindow window(display);
  ASSERT_TRUE(window.connected());
  ASSERT_TRUE(test::waitFor([&] { return window.drawn(); }));
  const auto device = DesktopDevice::open(display, "");
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->sharedMemory());
  auto& api = api::AutoApi::getInstance();
  const std::string shot = device->screenshot();
  ASSERT_EQ(shot.size(), 32u);
  EXPECT_EQ(api.getWidth(json{{"imageId", shot}}.dump()), "1920");
  EXPECT_EQ(api.getHeight(json{{"imageId", shot}}.dump()), "1080");
  const struct {
    int x, y;
    const char* colour;
  } probes[] = {{100, 80, "#2050D0"},  {299, 229, "#2050D0"}, {120, 110, "#F0C020"},
                {159, 149, "#F0C020"}, {160, 150, "#2050D0"}, {99, 80, "#000000"}};
  for (const auto& p : probes) EXPECT_EQ(colourAt(shot, p.x, p.y), p.colour) << p.x << "," << p.y;
  // Matrix mode stores the same pixels as a matrix.
  api.useOpencvMat(R"({"use": 1})");
  const std::string matrix = device->screenshot();
  api.useOpencvMat(R"({"use": 0})");
  ASSERT_TRUE(matrix.ends_with("-mat"));
  EXPECT_EQ(colourAt(matrix, 120, 110), "#F0C020");
  api.recycleImage(shot);
  api.recycleImage(matrix);
}

TEST_F(Desktop, OneWindowByNameAndAClickWhereItWasAimed) {
  TestWindow window(display);
  ASSERT_TRUE(window.connected());
  ASSERT_TRUE(test::waitFor([&] { return window.drawn(); }));
  const auto device = DesktopDevice::open(display, kWindowName);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(json::parse(device->windowSize()), json::parse(R"({"height":150,"width":200})"));
  const json listed = json::parse(device->windows());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0]["name"], kWindowName);
  auto& api = api::AutoApi::getInstance();
  const std::string before = device->screenshot();
  EXPECT_EQ(api.getWidth(json{{"imageId", before}}.dump()), "200");
  EXPECT_EQ(colourAt(before, 25, 35), "#F0C020");
  ASSERT_TRUE(device->tap(150, 100));
  ASSERT_TRUE(test::waitFor([&] { return window.clicks() == 1; }));
  EXPECT_EQ(window.clickX(), 150);
  EXPECT_EQ(window.clickY(), 100);
  // The window repaints red: waited for, not slept for.
  std::string after;
  EXPECT_TRUE(test::waitFor([&] {
    api.recycleImage(after);
    after = device->screenshot();
    return colourAt(after, 150, 100) == "#D03020";
  }));
  // The same window by its id.
  EXPECT_NE(DesktopDevice::open(display, std::to_string(window.id())), nullptr);
  api.recycleImage(before);
  api.recycleImage(after);
}

TEST_F(Desktop, FailuresAreClear) {
  EXPECT_EQ(DesktopDevice::open(":987", ""), nullptr);
  EXPECT_NE(console.err().find("cannot connect to display :987"), std::string::npos);
  EXPECT_EQ(DesktopDevice::open(display, "no such window"), nullptr);
  const auto device = DesktopDevice::open(display, "");
  ASSERT_NE(device, nullptr);
  touch::MultiTouchOrg twoFingers;
  touch::MultiTouch step;
  step.action = 0;
  step.x = 1;
  step.y = 1;
  twoFingers.finger1 = {step};
  twoFingers.finger2 = {step};
  EXPECT_FALSE(device->perform(twoFingers));
  EXPECT_NE(console.err().find("one pointer"), std::string::npos);
  EXPECT_FALSE(device->type("\xC3\xA9"));  // no key types é on the default keyboard
  EXPECT_FALSE(device->key("NoSuchKey"));
}

TEST_F(Desktop, WindowTitlesInLatin1AreListedAndOpenedByName) {
  // Regression: WM_NAME is ISO 8859-1 by the standard; such titles were missing.
  TestWindow window(display, "Caf\xE9 r\xE9sum\xE9");
  ASSERT_TRUE(test::waitFor([&] { return window.drawn(); }));
  const auto device = DesktopDevice::open(display, "");
  ASSERT_NE(device, nullptr);
  const json listed = json::parse(device->windows());
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const json& w) {
    return w["name"] == "Caf\u00e9 r\u00e9sum\u00e9";
  })) << listed;
  EXPECT_NE(DesktopDevice::open(display, "Caf\u00e9 r\u00e9sum\u00e9"), nullptr);
}

// Hostile positions, delays and states: each a failure at once, never a success somewhere else.
TEST_F(Desktop, HostileInputFailsAtOnce) {
  auto gone = std::make_unique<TestWindow>(display);
  ASSERT_TRUE(test::waitFor([&] { return gone->drawn(); }));
  const auto inWindow = DesktopDevice::open(display, std::to_string(gone->id()));
  ASSERT_NE(inWindow, nullptr);
  gone.reset();  // the window closes
  ASSERT_TRUE(test::waitFor([&] { return inWindow->windowSize().empty(); }));
  const auto screen = DesktopDevice::open(display, "");
  ASSERT_NE(screen, nullptr);
  const auto closed = DesktopDevice::open(display, "");
  closed->close();
  const auto gesture = [](const std::string& text) { return *touch::MultiTouchOrg::decode(text); };
  const struct {
    const char* what;
    std::function<bool()> act;
  } cases[] = {
      {"a move to 1e308, -1e308", [&] { return screen->move(1e308, -1e308); }},
      {"a move to 70000, -70000 (past 16 bits)", [&] { return screen->move(70000, -70000); }},
      {"a move just past the screen", [&] { return screen->move(1920, 10); }},
      {"a tap at NaN", [&] { return screen->tap(std::nan(""), 5); }},
      {"a wait of 2^63 - 1 ms",
       [&] {
         return screen->perform(gesture(R"({"finger1":[{"action":3,"delay":9223372036854775807}]})"));
       }},
      {"a negative delay",
       [&] { return screen->perform(gesture(R"({"finger1":[{"action":0,"x":5,"y":5,"delay":-1}]})")); }},
      {"delays that add up past ten minutes",
       [&] {
         return screen->perform(gesture(
             R"({"finger1":[{"action":3,"delay":400000},{"action":3,"delay":400000}]})"));
       }},
      {"a long press of 1e10 ms", [&] { return screen->longPress(5, 5, 1e10); }},
      {"a swipe of infinite duration", [&] { return screen->swipe(5, 5, 9, 9, INFINITY); }},
      {"typing after the window closed", [&] { return inWindow->type("abc"); }},
      {"a key after the window closed", [&] { return inWindow->key("Return"); }},
      {"a tap after the window closed", [&] { return inWindow->tap(5, 5); }},
      {"a tap on a closed device", [&] { return closed->tap(5, 5); }},
      {"typing on a closed device", [&] { return closed->type("a"); }},
      {"a screenshot of a closed device", [&] { return !closed->screenshot().empty(); }},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.act()) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
  }
  // Still answering.
  EXPECT_TRUE(screen->tap(5, 5));
}

TEST(DesktopWithoutDisplay, NoDisplayIsAClearFailure) {
  test::CapturedOutput console;
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  ::unsetenv("DISPLAY");
  EXPECT_EQ(DesktopDevice::open("", ""), nullptr);
  EXPECT_NE(console.err().find("DISPLAY is not set"), std::string::npos);
  if (saved) ::setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
}  // namespace vistrel::screens
