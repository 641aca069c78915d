#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <thread>

#include "tests/support/TestImages.h"
#include "tests/support/TextMeasures.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/ocr/VisionOcr.h"
#include "vistrel/platform/TextRecognizer.h"
#include "vistrel/platform/internal/TextPage.h"

namespace vistrel::ocr {
namespace {

using nlohmann::json;
using test::characterErrorRate;
using test::words;

platform::ImagePtr fixture(const char* name) {
  return platform::PlatformImage::fromFile(std::string(VISTREL_TEST_DATA) + "/" + name);
}

std::string run(const platform::ImagePtr& image, const std::string& options) {
  VisionOcr ocr;
  ocr.initOcr(options);
  return ocr.ocr(image);
}

TEST(OcrOptions, LevelsAndLanguages) {
  VisionOcr ocr;
  ocr.initOcr("");
  EXPECT_TRUE(ocr.options().fast);
  EXPECT_EQ(ocr.options().languages, (std::vector<std::string>{"zh-Hans", "en-US"}));
  EXPECT_TRUE(ocr.options().languageCorrection);
  ocr.initOcr(R"({"level": "accurate"})");
  EXPECT_FALSE(ocr.options().fast);
  EXPECT_EQ(ocr.options().languages.size(), 2u);
  ocr.initOcr(R"({"languages": "en-US"})");
  EXPECT_FALSE(ocr.options().fast);
  EXPECT_EQ(ocr.options().languages, (std::vector<std::string>{"en-US"}));
  ocr.initOcr(R"({"level": "fast", "languages": "ja-JP, en"})");
  EXPECT_TRUE(ocr.options().fast);
  EXPECT_EQ(ocr.options().languages, (std::vector<std::string>{"ja-JP", " en"}));
}

TEST(OcrLanguages, PlatformCodesToInstalledTesseractNames) {
  using platform::TextRecognizer;
  EXPECT_EQ(TextRecognizer::tesseractLanguages({"zh-Hans", "en-US"}), "chi_sim+eng");
  EXPECT_EQ(TextRecognizer::tesseractLanguages({"en-GB", "en"}), "eng");
  EXPECT_EQ(TextRecognizer::tesseractLanguages({"xx-YY"}), "eng");
  EXPECT_EQ(TextRecognizer::tesseractLanguages({}), "eng");
  if (!TextRecognizer::installed("jpn")) {
    EXPECT_EQ(TextRecognizer::tesseractLanguages({"ja-JP"}), "eng");  // not installed: skipped
  }
}

TEST(OcrResult, FlipsTheBoxToATopLeftOrigin) {
  platform::TextObservation ok;
  ok.text = "OK";
  ok.confidence = 0.5f;
  ok.x = 0.25, ok.y = 0.25, ok.width = 0.5, ok.height = 0.125;
  const json lines = json::parse(VisionOcr::detectTextHandler({ok}, 100, 200));
  EXPECT_EQ(
      lines,
      json::parse(R"([{"label":"OK","confidence":0.5,"x":25,"y":125,"width":50,"height":25}])"));
  platform::TextObservation unnamed;
  EXPECT_FALSE(json::parse(VisionOcr::detectTextHandler({unnamed}, 10, 10))[0].contains("label"));
  EXPECT_EQ(VisionOcr::detectTextHandler({}, 10, 10), "[]");
}

// Lines of the English fixture: drawn at these boxes (left, top, right, bottom).
struct Drawn {
  const char* text;
  int left, top, right, bottom;
};
constexpr Drawn kEnglish[] = {{"Open Settings", 60, 58, 344, 96},
                              {"Battery 87 percent", 60, 178, 438, 216},
                              {"Sign Out", 60, 298, 233, 336}};

void expectEnglish(const std::string& answer, const char* level) {
  const json lines = json::parse(answer);
  ASSERT_EQ(lines.size(), 3u) << level << answer;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& line = lines[i];
    const Drawn& d = kEnglish[i];
    EXPECT_EQ(line["label"], d.text) << level;
    EXPECT_NEAR(line["x"].get<int>(), d.left, 6) << level << d.text;
    EXPECT_NEAR(line["y"].get<int>(), d.top, 8) << level << d.text;
    EXPECT_NEAR(line["x"].get<int>() + line["width"].get<int>(), d.right, 8) << level << d.text;
    EXPECT_NEAR(line["y"].get<int>() + line["height"].get<int>(), d.bottom, 12) << level << d.text;
    const double confidence = line["confidence"];
    EXPECT_GT(confidence, 0.5);
    EXPECT_LE(confidence, 1.0);
  }
}

TEST(Ocr, EnglishLinesInOrderAtBothLevels) {
  const auto image = fixture("ocr_english.png");
  ASSERT_TRUE(image);
  expectEnglish(run(image, R"({"level": "fast", "languages": "en-US"})"), "fast");
  expectEnglish(run(image, R"({"level": "accurate", "languages": "en-US"})"), "accurate");
}

TEST(Ocr, SimplifiedChinese) {
  const json lines = json::parse(
      run(fixture("ocr_chinese.png"), R"({"level": "accurate", "languages": "zh-Hans"})"));
  ASSERT_EQ(lines.size(), 2u);
  // Tesseract may space CJK characters apart.
  const auto plain = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  EXPECT_EQ(plain(lines[0]["label"]), "设置");
  EXPECT_EQ(plain(lines[1]["label"]), "无线局域网");
  EXPECT_NEAR(lines[1]["y"].get<int>(), 206, 10);
}

TEST(Ocr, NoTextTinyAndMissingImages) {
  EXPECT_EQ(run(fixture("ocr_blank.png"), ""), "[]");
  EXPECT_EQ(run(test::solidImage(1, 1, test::rgb(0, 0, 0)), ""), "[]");
  EXPECT_EQ(run(nullptr, ""), "");
  EXPECT_EQ(run(platform::PlatformImage::over(nullptr), ""), "");
}

TEST(Ocr, CallSurface) {
  auto& api = api::AutoApi::getInstance();
  test::CapturedOutput console;
  const std::string id = api.addImage(fixture("ocr_english.png"));
  EXPECT_EQ(api.setInitOcr(R"({"extra": "{\"languages\": \"en-US\"}"})"), "ok");
  expectEnglish(api.ocrImage(R"({"imageId": ")" + id + R"(", "extra": "ignored"})"),
                "call surface");
  EXPECT_EQ(api.setInitOcr(R"({"type": "x"})"), "ok");  // no extra: the options stay
  EXPECT_EQ(api.setInitOcr("not json"), "ok");
  EXPECT_EQ(api.ocrImage(R"({"imageId": "UNKNOWN"})"), "");
  EXPECT_EQ(api.ocrImage("{}"), "");
  EXPECT_EQ(api.ocrImage("[]"), "");
  EXPECT_EQ(api.setOcrType("x"), "ok");
  EXPECT_EQ(api.releaseAllOcr("x"), "ok");
  EXPECT_EQ(api.getOcrErrorMsg("x"), "");
  // Matrix images are read through their platform image.
  const std::string matrix = api.imageToMatFormat(R"({"uuid": ")" + id + R"("})");
  expectEnglish(api.ocrImage(R"({"imageId": ")" + matrix + R"("})"), "matrix");
  api.setInitOcr(R"({"extra": ""})");
}

TEST(Ocr, TwoThreadsAtOnceBothRight) {
  const auto image = fixture("ocr_english.png");
  std::string first, second;
  std::thread a([&] { first = run(image, R"({"level": "fast", "languages": "en-US"})"); });
  std::thread b([&] { second = run(image, R"({"level": "fast", "languages": "en-US"})"); });
  a.join();
  b.join();
  expectEnglish(first, "thread 1");
  expectEnglish(second, "thread 2");
}

// --- Preparing pages --------------------------------------------------------------------------

TEST(OcrPage, PronounIRestoredOnlyBeforeLowercaseWords) {
  using platform::internal::pronounI;
  const std::pair<const char*, const char*> cases[] = {
      {"| tried the app", "I tried the app"},
      {"Great. | will bring the map", "Great. I will bring the map"},
      {"|'m here", "I'm here"},
      {"Home | About", "Home | About"},
      {"a|b", "a|b"},
      {"|", "|"},
      {"| 42", "| 42"},
      {"Delete | Delete | Keep", "Delete | Delete | Keep"},
  };
  for (const auto& [read, restored] : cases) EXPECT_EQ(pronounI(read), restored) << read;
}

// A page of five text lines, the middle one on a dark bar in white.
cv::Mat drawnPage() {
  cv::Mat page(600, 500, CV_8U, cv::Scalar(242));
  cv::rectangle(page, cv::Rect(0, 240, 500, 120), cv::Scalar(60), cv::FILLED);
  for (int i = 0; i < 5; ++i) {
    cv::putText(page, "Some words here", {20, 60 + 120 * i}, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                cv::Scalar(i == 2 ? 255 : 20), 2, cv::LINE_AA);
  }
  return page;
}

TEST(OcrPage, EveryTextComesOutDarkOnWhite) {
  cv::Mat page = drawnPage();
  platform::internal::darkTextOnLight(page, 9);
  // Grounds (the page and the bar) are white now, both texts dark.
  EXPECT_GT(page.at<std::uint8_t>(10, 400), 240);
  EXPECT_GT(page.at<std::uint8_t>(350, 400), 240);
  double darkest = 255;
  cv::minMaxLoc(page(cv::Rect(20, 280, 200, 60)), &darkest);
  EXPECT_LT(darkest, 60) << "the white text on the bar";
  cv::minMaxLoc(page(cv::Rect(20, 30, 200, 60)), &darkest);
  EXPECT_LT(darkest, 60) << "the dark text on the page";
}

TEST(OcrPage, GlyphHeightAndCutsBetweenLines) {
  const cv::Mat page = drawnPage();
  EXPECT_NEAR(platform::internal::medianGlyphHeight(page), 26, 8);
  for (const int cut : platform::internal::bandCuts(page, 3, 40)) {
    // Text rows lie within about 30 pixels above each baseline.
    for (int i = 0; i < 5; ++i) {
      const int baseline = 60 + 120 * i;
      EXPECT_FALSE(cut > baseline - 32 && cut < baseline + 6) << "cut " << cut;
    }
  }
  EXPECT_EQ(platform::internal::bandCuts(page, 3, 40).size(), 2u);
  cv::Mat noise(300, 300, CV_8U);
  cv::randu(noise, 0, 255);
  EXPECT_TRUE(platform::internal::bandCuts(noise, 4, 10).empty());
  EXPECT_EQ(platform::internal::medianGlyphHeight(cv::Mat(50, 50, CV_8U, cv::Scalar(255))), 0);
}

// --- Real screens -----------------------------------------------------------------------------

std::string pagesFile(const std::string& name) {
  return std::string(VISTREL_TEST_DATA) + "/pages/" + name;
}

std::string readText(const std::string& answer) {
  std::string text;
  for (const auto& line : json::parse(answer)) text += line.value("label", "") + "\n";
  return text;
}

// Screenshots of rendered pages of known text, at two pixel densities, both levels, with the
// default languages and with English alone.
TEST(OcrScreens, RenderedBodyTextReadWithinOnePercent) {
  for (const char* name : {"article", "notes", "help"}) {
    std::ifstream expectedFile(pagesFile(std::string(name) + ".txt"));
    std::stringstream expected;
    expected << expectedFile.rdbuf();
    for (const char* density : {"@2x", "@3x"}) {
      const auto image =
          platform::PlatformImage::fromFile(pagesFile(name + std::string(density) + ".png"));
      ASSERT_TRUE(image) << name << density;
      for (const char* options : {R"({"level": "fast"})", R"({"level": "accurate"})",
                                  R"({"level": "fast", "languages": "en-US"})"}) {
        const std::string read = words(readText(run(image, options)));
        EXPECT_LE(characterErrorRate(read, words(expected.str())), 0.01)
            << name << density << " " << options << "\n"
            << read;
      }
    }
  }
}

TEST(OcrScreens, DemoScreenLabelsReadExactly) {
  const auto image =
      platform::PlatformImage::fromFile(std::string(VISTREL_EXAMPLES_DIR) + "/screen.png");
  ASSERT_TRUE(image);
  const std::vector<std::string> labels{
      "9:41",          "Settings", "Wi-Fi",          "Bluetooth", "Mobile Data",
      "Notifications", "Sounds",   "Delete Account", "Sign Out",  "Version 1.2.3 (build 45)"};
  for (const char* options : {R"({"level": "fast"})", R"({"level": "accurate"})"}) {
    std::vector<std::string> read;
    for (const auto& line : json::parse(run(image, options))) read.push_back(line["label"]);
    EXPECT_EQ(read, labels) << options;
  }
}

TEST(OcrScreens, SideBySideReadsWhatOneEngineReads) {
  const auto image = platform::PlatformImage::fromFile(pagesFile("help@3x.png"));
  platform::RecognizerOptions options;
  options.languages = {"en-US"};
  const auto text = [&](int workers) {
    options.workers = workers;
    std::string all;
    const auto lines = platform::TextRecognizer::recognize(*image, options);
    for (const auto& line : lines.value()) all += *line.text + "\n";
    return all;
  };
  const std::string alone = text(1);
  EXPECT_EQ(text(2), alone);
  EXPECT_EQ(text(3), alone);
}

}  // namespace
}  // namespace vistrel::ocr
