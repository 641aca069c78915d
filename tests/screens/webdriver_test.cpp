// End to end against Chromium's WebDriver server (chromedriver, headless chromium): screenshot,
// find, tap, and the page's change seen by the engine itself.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace vistrel::screens {
namespace {

using nlohmann::json;

const std::string kLivePage = "file://" VISTREL_EXAMPLES_DIR "/live.html";

// A phone-sized page at device scale factor 3, headless.
std::string phoneCapabilities() {
  return json{
      {"browserName", "chrome"},
      {"goog:chromeOptions",
       {{"binary", "/usr/bin/chromium"},
        {"args",
         {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync"}},
        {"mobileEmulation",
         {{"deviceMetrics", {{"width", 390}, {"height", 844}, {"pixelRatio", 3}}}}}}}}
      .dump();
}

// A chromedriver on a free loopback port, stopped by its process id at the end.
struct Driver {
  int port = test::freePort();
  test::ChildProcess process{
      {"chromedriver", "--port=" + std::to_string(port), "--allowed-ips=127.0.0.1"}};
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }
  bool ready() const {
    return test::waitFor([&] {
      const auto status =
          http::HttpUtil::httpGet(endpoint() + "/status", std::nullopt, std::nullopt, 500);
      return status && std::string(status->begin(), status->end()).find("\"ready\":true") !=
                           std::string::npos;
    });
  }
};

std::optional<cv::Point> firstOf(const std::string& found) {
  const json points = json::parse(found, nullptr, false);
  if (!points.is_array() || points.empty()) return std::nullopt;
  return cv::Point(points[0]["x"].get<int>(), points[0]["y"].get<int>());
}

std::optional<cv::Point> colourAt(const std::string& image, const std::string& colour) {
  return firstOf(api::AutoApi::getInstance().findColor(
      json{{"imageId", image}, {"firstColor", colour}, {"limit", 1}, {"orz", 1}}.dump()));
}

class WebDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    driver = new Driver();
    ASSERT_TRUE(driver->process.started());
    ASSERT_TRUE(driver->ready());
    device = WebDriverDevice::create(driver->endpoint(), phoneCapabilities()).release();
    ASSERT_NE(device, nullptr);
  }
  static void TearDownTestSuite() {
    delete device;
    delete driver;
  }
  void SetUp() override {
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->navigate(kLivePage));
  }
  static Driver* driver;
  static WebDriverDevice* device;
  test::CapturedOutput console;
};
Driver* WebDriver::driver = nullptr;
WebDriverDevice* WebDriver::device = nullptr;

TEST_F(WebDriver, ScaleOfAPhoneWindowAtFactorThree) {
  ASSERT_TRUE(device->scale());
  EXPECT_DOUBLE_EQ(*device->scale(), 3.0);
  EXPECT_EQ(json::parse(device->windowSize()), json::parse(R"({"height":2532,"width":1170})"));
}

TEST_F(WebDriver, LookDecideActLoop) {
  auto& api = api::AutoApi::getInstance();
  const std::string before = device->screenshot();
  ASSERT_EQ(before.size(), 32u);
  EXPECT_EQ(api.getWidth(json{{"imageId", before}}.dump()), "1170");
  // The button by its colour, then by its picture.
  const auto green = colourAt(before, "00A86B");
  ASSERT_TRUE(green);
  EXPECT_FALSE(colourAt(before, "D81B60"));
  const std::string button = api.clip(
      json{{"imageId", before}, {"x", green->x + 30}, {"y", green->y + 20}, {"w", 540}, {"h", 140}}
          .dump());
  const json found =
      json::parse(api.findImage(json{{"imageId", before}, {"templateId", button}}.dump()));
  ASSERT_TRUE(found.is_array());
  const double cx = (found[0]["left"].get<double>() + found[0]["right"].get<double>()) / 2;
  const double cy = (found[0]["top"].get<double>() + found[0]["bottom"].get<double>()) / 2;
  ASSERT_TRUE(device->tap(cx, cy));
  // The page changed: a colour that appears only after the tap, and its text in the page source.
  const std::string after = device->screenshot();
  EXPECT_TRUE(colourAt(after, "D81B60"));
  EXPECT_FALSE(colourAt(after, "00A86B"));
  ASSERT_TRUE(device->pageSource("webdriver-test"));
  const std::string status = api.getOneNodeInfo(
      "webdriver-test", R"([{"xpath":"//div[@id='status'][contains(., 'click 1')]"}])");
  EXPECT_NE(status, "") << "the page's status text after the tap";
  for (const auto& id : {before, after, button}) api.recycleImage(id);
}

TEST_F(WebDriver, SwipeMovesTheContent) {
  auto& api = api::AutoApi::getInstance();
  const std::string before = device->screenshot();
  const auto marker = colourAt(before, "FFB300");
  ASSERT_TRUE(marker);
  ASSERT_TRUE(device->swipe(585, 2200, 585, 1000, 400));
  const std::string after = device->screenshot();
  const auto moved = colourAt(after, "FFB300");
  ASSERT_TRUE(moved);
  EXPECT_LT(moved->y, marker->y - 600);
  api.recycleImage(before);
  api.recycleImage(after);
}

// Taps land where the screenshot shows the target, whatever the page's layout and the way the
// phone is made: mobile emulation or a small window at a device scale, pages with and without a
// viewport tag (without one, the page is laid out 980 CSS pixels wide and shown zoomed out).
TEST(WebDriverTaps, LandOnTheTargetFoundInTheScreenshot) {
  Driver driver;
  ASSERT_TRUE(driver.process.started());
  ASSERT_TRUE(driver.ready());
  const json headless = {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync"};
  json windowed = headless;
  windowed.push_back("--window-size=390,844");
  windowed.push_back("--force-device-scale-factor=3");
  const struct {
    const char* what;
    json options;
  } phones[] = {
      {"mobile emulation",
       {{"binary", "/usr/bin/chromium"},
        {"args", headless},
        {"mobileEmulation", {{"deviceMetrics", {{"width", 390}, {"height", 844}, {"pixelRatio", 3}}}}}}},
      {"a window at device scale 3", {{"binary", "/usr/bin/chromium"}, {"args", windowed}}},
  };
  auto& api = api::AutoApi::getInstance();
  int tapped = 0;
  for (const auto& phone : phones) {
    auto device = WebDriverDevice::create(
        driver.endpoint(),
        json{{"browserName", "chrome"}, {"goog:chromeOptions", phone.options}}.dump());
    ASSERT_NE(device, nullptr) << phone.what;
    for (const char* page : {"tap-tag.html", "tap-notag.html"}) {
      ASSERT_TRUE(device->navigate("file://" VISTREL_TEST_DATA "/web/" + std::string(page)));
      const std::string shot = device->screenshot();
      const auto corner = colourAt(shot, "00A86B");
      api.recycleImage(shot);
      ASSERT_TRUE(corner) << phone.what << ", " << page;
      // The button's centre: 200 x 120 CSS pixels from its corner, in screenshot pixels.
      const double scale = *device->sourceScale();
      ASSERT_TRUE(device->tap(corner->x + 100 * scale, corner->y + 60 * scale));
      const std::string status =
          device->execute("return document.getElementById('status').textContent");
      EXPECT_NE(status.find("tapped"), std::string::npos) << phone.what << ", " << page;
      tapped += status.find("tapped") != std::string::npos;
    }
  }
  EXPECT_EQ(tapped, 4);
}

TEST(WebDriverFailures, NoServerRefusedCapabilitiesAndADriverThatStopped) {
  test::CapturedOutput console;
  // Nobody listens: a refused connection fails at once, without waiting for the time limit
  // (two minutes here; the bound is the limit's half, far from any machine's speed).
  const auto start = std::chrono::steady_clock::now();
  WebDriverError why;
  EXPECT_EQ(WebDriverDevice::create("http://127.0.0.1:" + std::to_string(test::freePort()),
                                    phoneCapabilities(), 120000, &why),
            nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(why.unreachable()) << why.text();
  EXPECT_EQ(WebDriverDevice::create("not a url", phoneCapabilities()), nullptr);
  EXPECT_EQ(WebDriverDevice::create("http://127.0.0.1:1", "not json"), nullptr);

  Driver driver;
  ASSERT_TRUE(driver.ready());
  EXPECT_EQ(WebDriverDevice::create(driver.endpoint(), R"({"browserName":"no-such-browser"})"),
            nullptr);
  EXPECT_NE(console.err().find("session not created"), std::string::npos) << console.err();
  EXPECT_EQ(WebDriverDevice::attach(driver.endpoint(), "no-such-session", 30000, &why), nullptr);
  EXPECT_EQ(why.code, "invalid session id") << why.text();
  EXPECT_EQ(why.status, 404);
  auto device = WebDriverDevice::create(driver.endpoint(), phoneCapabilities());
  ASSERT_NE(device, nullptr);
  // Attached to the same session: closing it leaves the session alive.
  auto attached = WebDriverDevice::attach(driver.endpoint(), device->sessionId());
  ASSERT_NE(attached, nullptr);
  EXPECT_TRUE(attached->close());
  EXPECT_EQ(device->screenshot().size(), 32u);
  driver.process.stop();
  EXPECT_EQ(device->screenshot(), "");
  ASSERT_TRUE(device->lastError());
  EXPECT_TRUE(device->lastError()->unreachable()) << device->lastError()->text();
  EXPECT_FALSE(device->tap(10, 10));
}

}  // namespace
}  // namespace vistrel::screens
