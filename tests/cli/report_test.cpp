// The run report, opened in a real browser (headless Chromium through its WebDriver server):
// every picture loads and the summary counts what happened.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace vistrel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Report, OpensInABrowserWithEveryPictureAndTheRightSummary) {
  const fs::path dir = fs::temp_directory_path() / ("vistrel_report_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string screen = VISTREL_EXAMPLES_DIR "/screen.png";
  {
    std::ofstream run(dir / "run.jsonl");
    run << json{{"op", "addImage"}, {"args", {{{"file", screen}}}}, {"as", "s"}}.dump() << '\n'
        << json{{"op", "findColor"},
                {"args", {R"({"imageId":"${s}","firstColor":"FF3B30","limit":3,"orz":1})"}},
                {"say", "Red pixels"}}
               .dump()
        << '\n'
        << json{{"op", "clip"},
                {"args", {R"({"imageId":"${s}","x":61,"y":883,"w":120,"h":80})"}},
                {"as", "t"}}
               .dump()
        << '\n'
        << json{{"op", "findImage"}, {"args", {R"({"imageId":"${s}","templateId":"${t}"})"}}}.dump()
        << '\n'
        // A miss: a colour the screen does not hold, the nearest pixel drawn and scored.
        << json{{"op", "locate"},
                {"args", {"${s}", {{"colour", "123456"}, {"threshold", 1}}}},
                {"say", "A colour that is not there"}}
               .dump()
        << '\n'
        << json{{"op", "getWidth"}}.dump() << '\n'  // unusable: a failure
        << json{{"op", "noSuchOperation"}}.dump() << '\n';
  }
  const std::string command = std::string(VISTREL_BINARY) + " run " + (dir / "run.jsonl").string() +
                              " --report " + (dir / "report").string() + " >/dev/null 2>&1";
  // Two requests answered errors: the run exits 1, the report is written all the same.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ASSERT_TRUE(fs::exists(dir / "report" / "index.html"));

  const int port = test::freePort();
  test::ChildProcess driver({"chromedriver", "--port=" + std::to_string(port)});
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(test::waitFor([&] {
    return http::HttpUtil::httpGet(endpoint + "/status", std::nullopt, std::nullopt, 500)
        .has_value();
  }));
  test::CapturedOutput console;
  const json capabilities = {
      {"browserName", "chrome"},
      {"goog:chromeOptions",
       {{"binary", "/usr/bin/chromium"},
        {"args",
         {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking"}}}}};
  auto browser = screens::WebDriverDevice::create(endpoint, capabilities.dump());
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(browser->navigate("file://" + (dir / "report" / "index.html").string()));
  // Every picture fetched and decoded.
  ASSERT_TRUE(test::waitFor([&] {
    return browser->execute("return [...document.images].every(i => i.complete)") == "true";
  }));
  const json images = json::parse(browser->execute(
      "return [...document.images].map(i => [i.getAttribute('src'), i.naturalWidth])"));
  ASSERT_EQ(images.size(), 3u);  // the red pixels, the picture found, the nearest colour
  for (const auto& image : images) EXPECT_GT(image[1].get<int>(), 0) << image[0];
  const json summary = json::parse(browser->execute(
      "return ['requests', 'failures', 'misses'].map(c => "
      "document.querySelector('#overall .' + c).textContent)"));
  EXPECT_EQ(summary, json::parse(R"(["7", "2", "1"])"));
  EXPECT_EQ(browser->execute("return document.querySelectorAll('.entry.failed').length"), "2");
  EXPECT_EQ(browser->execute("return document.querySelectorAll('.entry.missed img').length"), "1");
  EXPECT_NE(browser->execute("return document.querySelector('.entry.missed').innerText")
                .find("best"),
            std::string::npos);
  EXPECT_NE(browser->execute("return document.body.innerText").find("Red pixels"),
            std::string::npos);
  browser.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vistrel::cli
