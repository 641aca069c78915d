// Targets read and refused, located on a stored screenshot, and found, waited for and tapped on a
// live page through the host's protocol.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/ServeProcess.h"
#include "tests/support/TestImages.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/script/Locate.h"

namespace vistrel::script {
namespace {

using nlohmann::json;

const std::string kScreen = VISTREL_EXAMPLES_DIR "/screen.png";

TEST(Targets, EachFormIsReadAndEveryFaultNamesItsInput) {
  auto& registry = image::ImageManager::sharedInstance();
  const std::string shot = registry.storeByMode(platform::PlatformImage::fromFile(kScreen));
  // A picture with nothing opaque in it.
  auto clearPixels = std::make_shared<platform::Bitmap>();
  clearPixels->width = clearPixels->height = 8;
  clearPixels->rgba.assign(8 * 8 * 4, 0);
  const std::string clear = registry.storeByMode(std::make_shared<const platform::PlatformImage>(
      clearPixels, 1.0, platform::Orientation::up));
  const struct {
    json target;
    Target::Kind kind;
  } read[] = {
      {{{"image", shot}, {"threshold", 0.8}, {"region", {0, 0, 500, 500}}}, Target::Kind::image},
      {{{"image", {{"file", VISTREL_EXAMPLES_DIR "/icon.png"}}}, {"scales", {0.5, 2}}},
       Target::Kind::image},
      {{{"image", {shot, shot}}, {"from", {1170, 2532}}}, Target::Kind::image},
      {{{"colour", "#FF3B30"}}, Target::Kind::colour},
      {{{"color", "0xff3b30-101010,00FF00"}, {"points", "1|-2|FFFFFF"}}, Target::Kind::colour},
      {{{"text", "Wi-Fi"}, {"match", "regex"}, {"ignoreCase", true}, {"languages", {"en-US"}}},
       Target::Kind::text},
      {{{"node", {{{"name", "OK"}, {"type", "XCUIElementTypeButton"}}}}}, Target::Kind::node},
      {{{"node", {{"xpath", "//button[@id='buy']"}}}}, Target::Kind::node},
      {{{"any", {{{"text", "a"}}, {{"colour", "000000"}}}}}, Target::Kind::any},
  };
  for (const auto& r : read) EXPECT_EQ(readTarget(r.target).kind, r.kind) << r.target;
  const struct {
    json target;
    const char* named;
  } refused[] = {
      {"FF3B30", "no JSON object"},
      {{{"colour", "red"}}, "\"red\" is no colour"},
      {{{"colour", "FF3B3"}}, "\"FF3B3\" is no colour"},
      {{{"colour", "FF3B30-12"}}, "\"12\" is no colour offset"},
      {{{"colour", "FF3B30"}, {"points", "1|x|FFFFFF"}}, "\"1|x|FFFFFF\" is no offset point"},
      {{{"colour", "FF3B30"}, {"threshold", 1.5}}, "threshold 1.5"},
      {{{"colour", "FF3B30"}, {"region", {0, 0, 0, 10}}}, "region"},
      {{{"colour", "FF3B30"}, {"tolerance", 3}}, "unknown member \"tolerance\""},
      {{{"image", "NO-SUCH-ID"}}, "no stored image \"NO-SUCH-ID\""},
      {{{"image", {{"file", "/no/such.png"}}}}, "cannot read /no/such.png"},
      {{{"image", {{"file", VISTREL_EXAMPLES_DIR "/demo.jsonl"}}}}, "does not decode"},
      {{{"image", shot}, {"scales", {0.1, 2}}}, "scales"},
      {{{"image", shot}, {"from", {0, 10}}}, "\"from\""},
      {{{"image", clear}}, "transparent all over"},
      {{{"text", ""}}, "no text to look for"},
      {{{"text", "a"}, {"match", "fuzzy"}}, "\"fuzzy\" is none of"},
      {{{"text", "(a"}, {"match", "regex"}}, "does not compile"},
      {{{"node", {{{"index", 2}}}}}, "no list of {key: text}"},
      {{{"node", {{"xpath", "//*["}}}}, "does not parse"},
      {{{"node", {{"xpath", "count(//*)"}}}}, "selects no elements"},
      {{{"any", json::array()}}, "no list of targets"},
      {{{"anything", 1}}, "names no image, colour, text, node or any"},
  };
  for (const auto& r : refused) {
    try {
      readTarget(r.target);
      ADD_FAILURE() << r.target << " was read";
    } catch (const TargetError& e) {
      EXPECT_NE(std::string(e.what()).find(r.named), std::string::npos)
          << r.target << ": " << e.what();
    }
  }
  registry.recycleImage(shot);
  registry.recycleImage(clear);
}

TEST(Locate, EveryKindOnAScreenshotAndTheNearestOnAMiss) {
  auto& registry = image::ImageManager::sharedInstance();
  const std::string shot = registry.storeByMode(platform::PlatformImage::fromFile(kScreen));
  const std::string icon = registry.clip(shot, 61, 883, 120, 80);
  // A picture at its place, exactly.
  const auto picture = locate(shot, readTarget({{"image", icon}}), 1, std::nullopt, true);
  ASSERT_EQ(picture.matches.size(), 1u);
  EXPECT_EQ(picture.matches[0].toJson()["center"], json({{"x", 121.0}, {"y", 923.0}}));
  // A colour: touching pixels are one match, its box around them.
  const auto red = locate(shot, readTarget({{"colour", "FF3B30"}}), 0, std::nullopt, true);
  ASSERT_FALSE(red.matches.empty());
  EXPECT_GT(red.matches[0].width, 10);
  // Words: the box of the words matched, inside the line's.
  const auto words = locate(shot, readTarget({{"text", "Fi"}}), 1, std::nullopt, true);
  const auto line = locate(shot, readTarget({{"text", "Wi-Fi"}}), 1, std::nullopt, true);
  ASSERT_EQ(words.matches.size(), 1u);
  ASSERT_EQ(line.matches.size(), 1u);
  EXPECT_LT(words.matches[0].width, line.matches[0].width);
  EXPECT_GE(words.matches[0].x, line.matches[0].x);
  // A phrase inside a line: its words' own boxes, Chinese characters one by one.
  const std::string settings = registry.storeByMode(platform::PlatformImage::fromFile(
      std::string(VISTREL_TEST_DATA) + "/pages/app-settings-zh@3x.png"));
  const auto bluetooth = locate(settings, readTarget({{"text", "Bluetooth"}}), 1, std::nullopt, true);
  const auto tooth = locate(settings, readTarget({{"text", "蓝牙 Bluetooth"}}), 1, std::nullopt, true);
  const auto blue = locate(settings, readTarget({{"text", "牙"}}), 1, std::nullopt, true);
  ASSERT_EQ(bluetooth.matches.size(), 1u);
  ASSERT_EQ(tooth.matches.size(), 1u);
  ASSERT_EQ(blue.matches.size(), 1u);
  EXPECT_GT(bluetooth.matches[0].x, blue.matches[0].x + blue.matches[0].width);
  EXPECT_NEAR(bluetooth.matches[0].x + bluetooth.matches[0].width,
              tooth.matches[0].x + tooth.matches[0].width, 3);
  EXPECT_NEAR(blue.matches[0].width, 44, 10);  // one character of 16-point text at 3x
  registry.recycleImage(settings);
  // Misses say how near the nearest came.
  const struct {
    json target;
    Target::Kind kind;
    const char* reason;
  } misses[] = {
      {{{"image", icon}, {"threshold", 1.0}, {"region", {400, 0, 700, 800}}}, Target::Kind::image,
       "the nearest window scores"},
      {{{"colour", "123456"}, {"threshold", 1.0}}, Target::Kind::colour, "no pixel of colour"},
      {{{"text", "Wi-Fu"}, {"match", "exact"}}, Target::Kind::text, "the nearest line reads"},
  };
  for (const auto& m : misses) {
    const auto found = locate(shot, readTarget(m.target), 1, std::nullopt, true);
    EXPECT_TRUE(found.matches.empty()) << m.target;
    ASSERT_TRUE(found.best) << m.target;
    EXPECT_EQ(found.best->kind, m.kind);
    EXPECT_NE(found.reason.find(m.reason), std::string::npos) << found.reason;
    EXPECT_EQ(found.why()["best"], found.best->toJson());
  }
  // Elements need a device's page source.
  const auto element = locate(shot, readTarget({{"node", {{{"name", "OK"}}}}}), 1, std::nullopt, true);
  EXPECT_NE(element.reason.find("page source"), std::string::npos);
  registry.recycleImage(icon);
  registry.recycleImage(shot);
}

// The host's operations on a live page: a button that comes late, a spinner that goes away,
// rows of text, a wait that times out with its reason and its screenshot.
TEST(HostTargets, WaitTapAndMissOnALivePage) {
  const int port = test::freePort();
  test::ChildProcess driver(
      {"chromedriver", "--port=" + std::to_string(port), "--allowed-ips=127.0.0.1"});
  ASSERT_TRUE(driver.started());
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(test::waitFor([&] {
    return http::HttpUtil::httpGet(endpoint + "/status", std::nullopt, std::nullopt, 500).has_value();
  }));
  test::ServeProcess serve(VISTREL_BINARY);
  const auto ask = [&](const json& request) {
    const auto line = serve.ask(request.dump(), std::chrono::seconds(90));
    return line ? json::parse(*line) : json();
  };
  const json capabilities = {
      {"browserName", "chrome"},
      {"goog:chromeOptions",
       {{"binary", "/usr/bin/chromium"},
        {"args", {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update"}},
        {"mobileEmulation", {{"deviceMetrics", {{"width", 390}, {"height", 844}, {"pixelRatio", 3}}}}}}}};
  ASSERT_TRUE(ask({{"op", "WebDriverDevice.create"}, {"args", {endpoint, capabilities, 30000}},
                   {"as", "phone"}})["result"]
                  .contains("handle"));
  ASSERT_EQ(ask({{"op", "WebDriverDevice.navigate"},
                 {"args", {"${phone}", "file://" VISTREL_TEST_DATA "/web/app.html"}}})["result"],
            true);
  const auto on = [&](const std::string& op, const json& target, double ms) {
    return ask({{"op", "WebDriverDevice." + op}, {"args", {"${phone}", target, ms}}});
  };
  const json late = on("wait", {{"node", {{"xpath", "//button[@id='buy']"}}}}, 10000);
  ASSERT_TRUE(late["result"].is_object()) << late;
  EXPECT_EQ(late["result"]["kind"], "node");
  EXPECT_EQ(on("waitGone", {{"colour", "E53935"}}, 10000)["result"], true);
  const json tapped = on("tapOn", {{"text", "Bananas"}}, 10000);
  EXPECT_EQ(tapped["result"]["text"], "Bananas") << tapped;
  EXPECT_EQ(ask({{"op", "WebDriverDevice.execute"},
                 {"args", {"${phone}", "return document.getElementById('status').textContent"}}})
                ["result"],
            "\"tapped row 2\"");
  // A wait that times out: null, with why (the nearest line, the last screenshot, kept).
  const json missed = on("wait", {{"text", "Checkout"}}, 800);
  EXPECT_TRUE(missed["result"].is_null()) << missed;
  ASSERT_TRUE(missed.contains("why")) << missed;
  EXPECT_NE(missed["why"]["reason"].get<std::string>().find("nearest line"), std::string::npos);
  const std::string last = missed["why"]["screenshot"];
  EXPECT_EQ(ask({{"op", "getWidth"}, {"args", {{{"imageId", last}}}}})["result"], "1170");
  // Targets that are no targets: errors of the request, naming the input.
  const json wrong = on("tapOn", {{"colour", "green"}}, 1000);
  EXPECT_NE(wrong["error"].get<std::string>().find("\"green\" is no colour"), std::string::npos);
  const json badWait = on("wait", {{"text", "a"}}, -5);
  EXPECT_NE(badWait["error"].get<std::string>().find("timeoutMs"), std::string::npos);
  EXPECT_EQ(ask({{"op", "WebDriverDevice.close"}, {"args", {"${phone}"}}})["result"], true);
  EXPECT_EQ(serve.finish(), 0);
}

}  // namespace
}  // namespace vistrel::script
