#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/support/PageCrops.h"
#include "tests/support/TestImages.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/native/FindColorMatBridge.h"
#include "vistrel/native/OpenCvMatchMat.h"
#include "vistrel/native/internal/Correlation.h"
#include "vistrel/native/internal/TemplateScorer.h"

namespace vistrel::native {
namespace {

using nlohmann::json;

const std::string kPages = VISTREL_TEST_DATA "/pages";

const cv::Mat& page(const std::string& name) { return test::pageScreenshots(kPages).at(name); }

// The first rectangle of a findImage0 answer, or an empty one.
cv::Rect firstRectangle(const std::string& text) {
  const json found = json::parse(text, nullptr, false);
  if (!found.is_array() || found.empty()) return {};
  const auto& f = found[0];
  return {f["left"].get<int>(), f["top"].get<int>(), f["right"].get<int>() - f["left"].get<int>(),
          f["bottom"].get<int>() - f["top"].get<int>()};
}

TEST(RealScreens, EveryExactCropIsFoundAtItsPlaceAtTheDefaultThresholds) {
  const OpenCvMatchMat matcher;
  const auto crops = test::pageCrops(kPages);
  ASSERT_GE(crops.size(), 60u);
  for (const auto& crop : crops) {
    const cv::Mat tmpl = page(crop.page)(crop.window).clone();
    const json found =
        json::parse(matcher.findImage0(page(crop.page), tmpl, 5, 0.9f, 0.9f, -1, 1, 0, 0, 0, 0));
    ASSERT_EQ(found.size(), 1u) << crop.page << " " << crop.window;
    EXPECT_EQ(firstRectangle(found.dump()), crop.window) << crop.page;
    EXPECT_GE(found[0]["similarity"].get<double>(), 0.99) << crop.page << " " << crop.window;
  }
}

TEST(RealScreens, UnverifiedPyramidAnswersMultiplesOfItsLevel) {
  // The opt-out keeps the plain pyramid answer: decided at level 3 (smaller side 96) or, finding
  // nothing there, at level 2; positions multiples of 4.
  const OpenCvMatchMat matcher;
  const cv::Rect window(93, 812, 160, 96);
  const cv::Mat tmpl = page("settings")(window).clone();
  const std::string answer = matcher.findImage0(page("settings"), tmpl, 5, 0.5f, 0.5f, -1, 1, 0, 0,
                                                0, 0, {.verify = false, .scales = {}});
  const cv::Rect found = firstRectangle(answer);
  ASSERT_FALSE(found.empty()) << answer;
  EXPECT_EQ(found.x % 4, 0);
  EXPECT_EQ(found.y % 4, 0);
  EXPECT_LE(std::abs(found.x - window.x), 8);
  EXPECT_LE(std::abs(found.y - window.y), 8);
}

TEST(RealScreens, RedAndBlueButtonsOfOneShapeAreToldApart) {
  // Two "Delete" buttons of the same shape and label, red and blue: in gray they are alike.
  const OpenCvMatchMat matcher;
  const cv::Rect red(82, 2116, 268, 110), blue(378, 2116, 268, 110);
  for (const auto& [wanted, other] : {std::pair{red, blue}, std::pair{blue, red}}) {
    const cv::Mat tmpl = page("settings")(wanted).clone();
    const json found =
        json::parse(matcher.findImage0(page("settings"), tmpl, 5, 0.9f, 0.9f, -1, 2, 0, 0, 0, 0));
    ASSERT_EQ(found.size(), 1u) << found;  // the other colour does not reach 0.9
    EXPECT_EQ(firstRectangle(found.dump()), wanted);
    // At a lower threshold the other button is the second answer, well below the first.
    const json both =
        json::parse(matcher.findImage0(page("settings"), tmpl, 5, 0.3f, 0.3f, -1, 2, 0, 0, 0, 0));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(firstRectangle(json::array({both[1]}).dump()), other);
    EXPECT_LT(both[1]["similarity"].get<double>(), 0.8);
  }
}

TEST(RealScreens, TexturedTemplatePastedOnAScreenshot) {
  cv::Mat screen = page("article").clone();
  cv::Mat texture(80, 120, CV_8UC3);
  cv::RNG(7).fill(texture, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(texture, texture, cv::Size(5, 5), 1.2);
  texture.copyTo(screen(cv::Rect(601, 1333, 120, 80)));
  const OpenCvMatchMat matcher;
  const json found =
      json::parse(matcher.findImage0(screen, texture, 5, 0.7f, 0.8f, -1, 1, 0, 0, 0, 0));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(firstRectangle(found.dump()), cv::Rect(601, 1333, 120, 80));
}

TEST(RealScreens, OtherPixelDensitiesWithScales) {
  // Crops resized by 2/3 and by 3/2, searched over scales 0.6 to 1.6: the window found is centred
  // where the crop was, with the scale that undoes the resize.
  const OpenCvMatchMat matcher;
  const MatchOptions options{.verify = true, .scales = ScaleRange{0.6, 1.6, {}}};
  const auto crops = test::pageCrops(kPages);
  for (const double resize : {2.0 / 3, 1.5}) {
    int atPlace = 0;
    for (const auto& crop : crops) {
      cv::Mat tmpl;
      cv::resize(page(crop.page)(crop.window), tmpl, cv::Size(), resize, resize,
                 resize < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
      const json found = json::parse(
          matcher.findImage0(page(crop.page), tmpl, 5, 0.9f, 0.9f, -1, 1, 0, 0, 0, 0, options));
      if (!found.is_array()) continue;
      const cv::Rect r = firstRectangle(found.dump());
      const cv::Point2d centre = (r.tl() + r.br()) * 0.5;
      const cv::Point2d want = (crop.window.tl() + crop.window.br()) * 0.5;
      if (cv::norm(centre - want) <= 3 &&
          std::abs(found[0]["scale"].get<double>() * resize - 1) < 0.05) {
        ++atPlace;
      }
    }
    // Measured 93 % (2/3) and 96 % (3/2); the misses are periodic textures and crops whose
    // content recurs at another size.
    EXPECT_GE(atPlace * 100, int(crops.size()) * 90) << "resize " << resize;
  }
}

// Crops cut from a page rendered at one device scale factor, searched through the call surface in
// the page rendered at another: with "from" (the size of the screen cut from) and, on a sample,
// with a list of the density ratios. Each density lays out on its own pixel grid, so a resized
// crop is no exact copy: thresholds 0.8, and the place is the one a full-resolution search of the
// crop resized by the known factor finds.
TEST(RealScreens, TemplatesCutAtAnotherDensity) {
  auto& api = api::AutoApi::getInstance();
  const auto& screens = test::densityScreenshots(kPages);
  const auto store = [&](const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return api.addImage(FindColorMatBridge::matToUIImage(rgb));
  };
  std::map<std::pair<std::string, int>, std::string> ids;
  for (const auto& [key, bgr] : screens) ids[key] = store(bgr);
  const auto crops = test::pageCrops(kPages);
  const struct {
    int from, to;
    const char* scales;  // empty: "from"
    std::size_t every;   // every n-th crop
    int percent;         // found at their place, at least
    int elsewhere;       // found at another place, at most
  } pairs[] = {{1, 3, "", 1, 90, 10},
               {3, 1, "", 1, 90, 10},
               {2, 3, "", 1, 90, 10},
               {3, 2, "", 1, 90, 10},
               {3, 1, "[0.3333, 0.5, 0.6667, 1.5, 2, 3]", 7, 70, 20}};
  for (const auto& p : pairs) {
    int tried = 0, atPlace = 0, elsewhere = 0;
    for (std::size_t i = 0; i < crops.size(); i += p.every) {
      const cv::Rect css = test::cssWindow(crops[i]);
      const std::string tmpl =
          store(screens.at({crops[i].page, p.from})(test::atDensity(css, p.from)));
      const int width = screens.at({crops[i].page, p.from}).cols;
      const std::string extra = *p.scales ? std::string(R"("scales": )") + p.scales
                                          : R"("from": [)" + std::to_string(width) + "]";
      const std::string answer = api.findImage(
          R"({"imageId": ")" + ids.at({crops[i].page, p.to}) + R"(", "templateId": ")" + tmpl +
          R"(", "weakThreshold": 0.8, "threshold": 0.8, )" + extra + "}");
      ASSERT_FALSE(answer.empty()) << extra << " " << css;
      const json found = json::parse(answer);
      api.recycleImage(tmpl);
      ++tried;
      if (!found.is_array()) continue;
      const cv::Point want = test::placeAtDensity(kPages, crops[i].page, css, p.from, p.to);
      const cv::Point at(found[0]["left"].get<int>(), found[0]["top"].get<int>());
      (std::abs(at.x - want.x) <= 4 && std::abs(at.y - want.y) <= 4 ? atPlace : elsewhere) += 1;
    }
    const std::string pair =
        std::to_string(p.from) + " -> " + std::to_string(p.to) + " " + p.scales;
    EXPECT_GE(atPlace * 100, tried * p.percent) << pair;
    // A place found elsewhere is a crop whose content recurs (an icon, a repeated row).
    EXPECT_LE(elsewhere * 100, tried * p.elsewhere) << pair;
  }
  for (const auto& [key, id] : ids) api.recycleImage(id);
  // Measured at their place (elsewhere): 1 -> 3 69/70 (1), 3 -> 1 67/70 (3), 2 -> 3 66/70 (4),
  // 3 -> 2 67/70 (3); the list, 8/10 (2).
}

// An icon cut with its background made transparent: a coloured disc with a white check mark, its
// edges anti-aliased into partial alpha, 48 x 48 at factor 1 (drawn 8 times larger, then reduced).
cv::Mat transparentIcon(double factor = 1) {
  const int side = int(std::lround(48 * factor)), big = side * 8;
  cv::Mat colour(big, big, CV_8UC3, cv::Scalar(0, 0, 0)), alpha(big, big, CV_8UC1, cv::Scalar(0));
  const cv::Point centre(big / 2, big / 2);
  cv::circle(colour, centre, big * 7 / 16, cv::Scalar(0xE5, 0x8B, 0x1E), cv::FILLED, cv::LINE_AA);
  cv::circle(alpha, centre, big * 7 / 16, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
  const std::vector<cv::Point> check{
      {big * 5 / 16, big / 2}, {big * 7 / 16, big * 5 / 8}, {big * 11 / 16, big * 3 / 8}};
  cv::polylines(colour, check, false, cv::Scalar(255, 255, 255), big / 12, cv::LINE_AA);
  std::vector<cv::Mat> planes;
  cv::split(colour, planes);
  planes.push_back(alpha);
  cv::Mat bgra;
  cv::merge(planes, bgra);
  cv::Mat icon;
  cv::resize(bgra, icon, cv::Size(side, side), 0, 0, cv::INTER_AREA);
  return icon;
}

// The icon laid over a screen at `at`, blended by its alpha.
void placeIcon(cv::Mat& screen, const cv::Mat& icon, cv::Point at) {
  for (int y = 0; y < icon.rows; ++y) {
    for (int x = 0; x < icon.cols; ++x) {
      const auto& p = icon.at<cv::Vec4b>(y, x);
      auto& q = screen.at<cv::Vec3b>(at.y + y, at.x + x);
      for (int c = 0; c < 3; ++c)
        q[c] = cv::saturate_cast<uchar>((p[c] * p[3] + q[c] * (255 - p[3])) / 255.0);
    }
  }
}

// Icons with transparent corners on a light page, a dark page and a photo-like background: found
// on their opaque pixels where the corners of the whole square would never match, with and
// without scales; a template transparent all over is refused; an opaque four-channel template is
// searched as it always was.
TEST(TransparentTemplates, FoundOnEveryBackgroundByTheirOpaquePixels) {
  const OpenCvMatchMat matcher;
  cv::Mat photo(1200, 900, CV_8UC3);
  cv::randu(photo, cv::Scalar::all(0), cv::Scalar::all(255));
  cv::GaussianBlur(photo, photo, cv::Size(0, 0), 9);
  cv::normalize(photo, photo, 0, 255, cv::NORM_MINMAX);
  const struct {
    const char* what;
    cv::Mat screen;
    cv::Point at;
  } backgrounds[] = {
      {"light page", page("settings").clone(), {700, 1300}},
      {"dark page", cv::imread(kPages + "/app-login@3x.png", cv::IMREAD_COLOR), {150, 420}},
      {"photo", photo, {333, 517}}};
  const cv::Mat icon = transparentIcon();
  for (auto b : backgrounds) {
    if (b.screen.empty()) {
      ADD_FAILURE() << b.what << " is missing";
      continue;
    }
    placeIcon(b.screen, icon, b.at);
    // A second copy, at 1.5 times the size, for the scaled search.
    const cv::Point larger = b.at + cv::Point(0, 200);
    placeIcon(b.screen, transparentIcon(1.5), larger);
    const json found =
        json::parse(matcher.findImage0(b.screen, icon, 5, 0.9f, 0.9f, -1, 1, 0, 0, 0, 0));
    ASSERT_TRUE(found.is_array() && !found.empty()) << b.what;
    EXPECT_EQ(firstRectangle(found.dump()), cv::Rect(b.at, icon.size())) << b.what;
    EXPECT_GE(found[0]["similarity"].get<double>(), 0.95) << b.what;
    // The whole square, corners and all, is no match for what the screen shows.
    cv::Mat square;
    cv::cvtColor(icon, square, cv::COLOR_BGRA2BGR);
    const json asSquare =
        json::parse(matcher.findImage0(b.screen, square, 5, 0.9f, 0.9f, -1, 1, 0, 0, 0, 0));
    // (On the dark page its black corners happen to pass for the background.)
    if (std::string(b.what) != "dark page") {
      EXPECT_TRUE(asSquare.is_null() ||
                  firstRectangle(asSquare.dump()) != cv::Rect(b.at, icon.size()) ||
                  asSquare[0]["similarity"].get<double>() < 0.9)
          << b.what << " " << asSquare.dump();
    }
    // Over scales: the larger copy, its scale found.
    const MatchOptions scaled{.verify = true, .scales = ScaleRange{1.2, 1.8, {}}};
    const json big =
        json::parse(matcher.findImage0(b.screen, icon, 5, 0.85f, 0.85f, -1, 1, 0, 0, 0, 0, scaled));
    ASSERT_TRUE(big.is_array() && !big.empty()) << b.what;
    const cv::Rect r = firstRectangle(big.dump());
    EXPECT_LE(cv::norm((r.tl() + r.br()) * 0.5 - (larger + cv::Point(36, 36))), 3)
        << b.what << big.dump();
    EXPECT_NEAR(big[0]["scale"].get<double>(), 1.5, 0.1) << b.what;
  }
  // Through the call surface: a picture with alpha (as a PNG with transparency is stored).
  {
    auto& api = api::AutoApi::getInstance();
    cv::Mat screen = page("shop").clone(), rgb, rgba;
    placeIcon(screen, icon, {500, 900});
    cv::cvtColor(screen, rgb, cv::COLOR_BGR2RGB);
    cv::cvtColor(icon, rgba, cv::COLOR_BGRA2RGBA);
    const std::string screenId = api.addImage(FindColorMatBridge::matToUIImage(rgb));
    const std::string iconId = api.addImage(FindColorMatBridge::matToUIImage(rgba));
    EXPECT_EQ(firstRectangle(api.findImage(R"({"imageId": ")" + screenId + R"(", "templateId": ")" +
                                           iconId + "\"}")),
              cv::Rect(500, 900, 48, 48));
    api.recycleImage(screenId);
    api.recycleImage(iconId);
  }
  // Transparent all over: refused with a line that says so.
  cv::Mat clear(32, 32, CV_8UC4, cv::Scalar(40, 80, 120, 0));
  {
    test::CapturedOutput console;
    EXPECT_EQ(matcher.findImage0(page("settings"), clear, 5, 0.9f, 0.9f, -1, 1, 0, 0, 0, 0), "");
    EXPECT_NE(console.err().find("transparent all over"), std::string::npos) << console.err();
  }
  // Opaque four channels: exactly the three-channel answer.
  cv::Mat crop = page("settings")(cv::Rect(93, 812, 160, 96)).clone(), crop4, screen4;
  cv::cvtColor(crop, crop4, cv::COLOR_BGR2BGRA);
  cv::cvtColor(page("settings"), screen4, cv::COLOR_BGR2BGRA);
  EXPECT_EQ(matcher.findImage0(screen4, crop4, 5, 0.9f, 0.9f, -1, 3, 0, 0, 0, 0),
            matcher.findImage0(page("settings"), crop, 5, 0.9f, 0.9f, -1, 3, 0, 0, 0, 0));
}

// Hostile sizes and values: each a sound answer, quickly.
TEST(BadInput, TemplatesThresholdsAndLevels) {
  const OpenCvMatchMat matcher;
  const cv::Mat& screen = page("settings");
  const cv::Mat tmpl = screen(cv::Rect(93, 812, 160, 96)).clone();
  // Larger than the region: "".
  EXPECT_EQ(matcher.findImage0(screen, tmpl, 5, 0.9f, 0.9f, -1, 1, 100, 800, 150, 400), "");
  // One pixel, and a flat template: similarity 1 where the window has the template's colours.
  const cv::Mat pixel = screen(cv::Rect(600, 1000, 1, 1)).clone();
  const json onePixel =
      json::parse(matcher.findImage0(screen, pixel, 5, 0.9f, 0.9f, -1, 1, 0, 0, 0, 0));
  ASSERT_EQ(onePixel.size(), 1u);
  const cv::Rect p = firstRectangle(onePixel.dump());
  EXPECT_EQ(cv::Vec3b(screen.at<cv::Vec3b>(p.y, p.x)), cv::Vec3b(pixel.at<cv::Vec3b>(0, 0)));
  const cv::Mat flat(40, 60, CV_8UC3, cv::Scalar(0x35, 0x39, 0xE5));  // the red button's colour
  const json red =
      json::parse(matcher.findImage0(screen, flat, 5, 0.99f, 0.99f, -1, 1, 0, 0, 0, 0));
  ASSERT_EQ(red.size(), 1u);
  EXPECT_DOUBLE_EQ(red[0]["similarity"].get<double>(), 1.0);
  EXPECT_TRUE(cv::Rect(78, 2113, 278, 116).contains(firstRectangle(red.dump()).tl()));
  // Thresholds that nothing reaches.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(matcher.findImage0(screen, tmpl, 5, nan, nan, -1, 1, 0, 0, 0, 0), "null");
  EXPECT_EQ(matcher.findImage0(screen, tmpl, 5, 0.9f, nan, -1, 1, 0, 0, 0, 0), "null");
  // Levels: far too deep is lowered (both ways), below -1 searches nothing.
  for (const bool verify : {true, false}) {
    const MatchOptions options{.verify = verify, .scales = {}};
    const cv::Rect found =
        firstRectangle(matcher.findImage0(screen, tmpl, 5, 0.5f, 0.5f, 40, 1, 0, 0, 0, 0, options));
    EXPECT_LE(std::abs(found.x - 93), verify ? 0 : 16) << verify;
    EXPECT_LE(std::abs(found.y - 812), verify ? 0 : 16) << verify;
    EXPECT_EQ(matcher.templateMatching(screen, tmpl, 5, 0.5f, 0.5f, -2, 1, 0, 0, 0, 0, options),
              "null");
  }
  // A huge limit is bounded; the true place comes first.
  const std::string many =
      matcher.findImage0(screen, tmpl, 5, 0.9f, 0.9f, -1, 2'000'000'000, 0, 0, 0, 0);
  EXPECT_EQ(firstRectangle(many), cv::Rect(93, 812, 160, 96));
}

TEST(BadInput, ScaleMembersThroughTheCallSurface) {
  auto& api = api::AutoApi::getInstance();
  test::CapturedOutput console;
  cv::Mat rgb;
  cv::cvtColor(page("shop"), rgb, cv::COLOR_BGR2RGB);
  const std::string screen = api.addImage(FindColorMatBridge::matToUIImage(rgb));
  const std::string tmpl =
      api.clip(R"({"imageId": ")" + screen + R"(", "x": 120, "y": 2209, "w": 160, "h": 96})");
  const auto request = [&](const std::string& extra) {
    return R"({"imageId": ")" + screen + R"(", "templateId": ")" + tmpl + "\"" + extra + "}";
  };
  std::string sixtyFiveFactors = "[1";
  for (int i = 1; i < 65; ++i) sixtyFiveFactors += ", 1";
  sixtyFiveFactors += "]";
  const struct {
    std::string extra;
    const char* what;
  } refused[] = {{R"(, "scales": [])", "empty"},
                 {R"(, "scales": [-1, 2])", "negative"},
                 {R"(, "scales": [2, 0.5])", "inverted"},
                 {R"(, "scales": [0.5, 1e9])", "absurd"},
                 {R"(, "scales": [0, 1])", "zero"},
                 {R"(, "scales": )" + sixtyFiveFactors, "65 factors"},
                 {R"(, "scales": [0.5, null, 2])", "a factor that is no number"},
                 {R"(, "from": [])", "an empty screen size"},
                 {R"(, "from": [0, 100])", "a screen without width"},
                 {R"(, "from": [390, 844, 3])", "three numbers for a screen"},
                 {R"(, "from": "390")", "a screen size that is no array"},
                 {R"(, "from": [10])", "a screen 117 times narrower"},
                 {R"(, "from": [390], "verify": false)", "from without verification"},
                 {R"(, "scales": "0.5")", "not an array"},
                 {R"(, "scales": [0.5, 2], "verify": false)", "scales without verification"},
                 {R"(, "verify": "no")", "verify not a boolean"}};
  for (const auto& r : refused) {
    EXPECT_EQ(api.findImage(request(r.extra)), "") << r.what;
    EXPECT_EQ(api.matchTemplate(request(r.extra)), "") << r.what;
  }
  // A range whose every size is larger than the image: "".
  const std::string big = api.clip(R"({"imageId": ")" + screen + R"(", "w": 1000, "h": 1000})");
  EXPECT_EQ(api.findImage(R"({"imageId": ")" + screen + R"(", "templateId": ")" + big +
                          R"(", "scales": [3, 4]})"),
            "");
  // Given scales, each result carries its scale; without, no scale key.
  const json scaled = json::parse(api.matchTemplate(request(R"(, "scales": [1, 1])")));
  EXPECT_EQ(scaled.dump(), R"([{"point":{"x":120,"y":2209},"scale":1.0,"similarity":1.0}])");
  // A list of factors, and the screen the template was cut from: this very screen (1170 wide)
  // searches the template as it is.
  const json listed = json::parse(api.matchTemplate(request(R"(, "scales": [0.5, 1, 2])")));
  EXPECT_EQ(listed.dump(), R"([{"point":{"x":120,"y":2209},"scale":1.0,"similarity":1.0}])");
  const json sameScreen = json::parse(api.matchTemplate(request(R"(, "from": [1170, 2532])")));
  EXPECT_EQ(sameScreen.dump(), R"([{"point":{"x":120,"y":2209},"similarity":1.0}])");
  const json plain = json::parse(api.matchTemplate(request("")));
  EXPECT_EQ(plain.dump(), R"([{"point":{"x":120,"y":2209},"similarity":1.0}])");
  const json rectangles = json::parse(api.findImage(request(R"(, "verify": false)")));
  EXPECT_EQ(rectangles[0]["left"].get<int>() % 8, 0);
  api.recycleImage(screen);
  api.recycleImage(tmpl);
  api.recycleImage(big);
}

// The direct scorer against OpenCV's definitions, every method and channel count.
TEST(TemplateScorer, MatchesOpenCvOnEveryMethodAndChannelCount) {
  std::mt19937 random(3);
  for (const int channels : {1, 3, 4}) {
    cv::Mat image(60, 80, CV_8UC(channels));
    cv::RNG(std::uint64_t(channels)).fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(3, 3), 1);
    const cv::Mat tmpl = image(cv::Rect(17, 11, 23, 19)).clone();
    for (int method = 0; method <= 5; ++method) {
      cv::Mat map;
      cv::matchTemplate(image, tmpl, map, method <= 1 ? cv::TM_SQDIFF_NORMED : method);
      if (method <= 1) map = 1.0 - map;
      const internal::TemplateScorer scorer(tmpl, method);
      for (int i = 0; i < 20; ++i) {
        const cv::Point at(int(random() % unsigned(map.cols)), int(random() % unsigned(map.rows)));
        const auto b = scorer.best(image, cv::Rect(at, cv::Size(1, 1)));
        ASSERT_TRUE(b);
        const double want = map.at<float>(at);
        // OpenCV sums the raw products in single precision: allow for its rounding there.
        const double raw = method == 2 || method == 4 ? 1e-6 * double(tmpl.total()) * 255 * 255 : 0;
        EXPECT_NEAR(b->score, want, 1e-4 * std::max(1.0, std::fabs(want)) + raw)
            << "channels " << channels << " method " << method << " at " << at;
      }
    }
  }
}

// The direct nomination correlation against cv::matchTemplate, on each vector path, with flat
// windows and a flat template among the cases (the near-zero rule of the normalisation).
class Correlation : public ::testing::TestWithParam<bool> {};

TEST_P(Correlation, MatchesOpenCvWithinItsRounding) {
  const bool wide = GetParam();
  if (wide && !internal::wideCorrelationAvailable()) {
    GTEST_SKIP() << "this processor has no AVX2: the wide path is the SSE2 one here";
  }
  for (const cv::Size size :
       {cv::Size(5, 4), cv::Size(12, 12), cv::Size(31, 9), cv::Size(64, 32)}) {
    cv::Mat image(70, 97, CV_8UC1);
    cv::RNG(std::uint64_t(size.area())).fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(3, 3), 1);
    const cv::Mat textured = image(cv::Rect(cv::Point(3, 2), size)).clone();
    // Flat areas: windows of no variance, and windows half flat.
    image(cv::Rect(40, 20, 50, 45)).setTo(128);
    image(cv::Rect(0, 50, 30, 20)).setTo(0);
    const cv::Mat flat(size, CV_8UC1, cv::Scalar(200));
    for (const auto& [what, tmpl] : {std::pair{"textured", textured}, std::pair{"flat", flat}}) {
      cv::Mat want;
      cv::matchTemplate(image, tmpl, want, cv::TM_CCOEFF_NORMED);
      const cv::Mat got = internal::correlationMap(internal::PairRows(image), tmpl, wide);
      ASSERT_EQ(got.size(), want.size());
      double worst = 0;
      cv::Point at;
      cv::minMaxLoc(cv::abs(got - want), nullptr, &worst, nullptr, &at);
      EXPECT_LT(worst, 0.01) << size << " " << what << " template, at " << at << ": "
                             << got.at<float>(at) << " vs " << want.at<float>(at);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, Correlation, ::testing::Values(false, true),
                         [](const auto& path) { return path.param ? "Avx2" : "Sse2"; });

namespace blocks {

// A texture of random 4 x 4 colour blocks.
cv::Mat texture(cv::Size size, std::mt19937& random) {
  cv::Mat out(size, CV_8UC3);
  for (int y = 0; y < size.height; y += 4) {
    for (int x = 0; x < size.width; x += 4) {
      const cv::Scalar colour(double(random() % 256), double(random() % 256),
                              double(random() % 256));
      cv::rectangle(out, cv::Rect(x, y, 4, 4), colour, cv::FILLED);
    }
  }
  return out;
}

// The template with `count` of its 4 x 4 blocks given other colours.
cv::Mat damaged(const cv::Mat& tmpl, int count, std::mt19937& random) {
  cv::Mat out = tmpl.clone();
  const int across = tmpl.cols / 4, down = tmpl.rows / 4;
  std::vector<int> cells(std::size_t(across * down));
  std::iota(cells.begin(), cells.end(), 0);
  std::shuffle(cells.begin(), cells.end(), random);
  for (int i = 0; i < count; ++i) {
    const int cell = cells[std::size_t(i)];
    const cv::Scalar colour(double(random() % 256), double(random() % 256), double(random() % 256));
    cv::rectangle(out, cv::Rect(cell % across * 4, cell / across * 4, 4, 4), colour, cv::FILLED);
  }
  return out;
}

// The separate windows (no two overlapping) scoring at least `floor` at full resolution, best
// first, at most `limit`: what the search must answer.
std::vector<std::pair<cv::Point, float>> reference(const cv::Mat& image, const cv::Mat& tmpl,
                                                   float floor, int limit) {
  cv::Mat map;
  cv::matchTemplate(image, tmpl, map, cv::TM_CCOEFF_NORMED);
  std::vector<std::pair<cv::Point, float>> all;
  for (int y = 0; y < map.rows; ++y) {
    for (int x = 0; x < map.cols; ++x) {
      if (map.at<float>(y, x) >= floor) all.push_back({{x, y}, map.at<float>(y, x)});
    }
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::pair<cv::Point, float>> kept;
  for (const auto& a : all) {
    if (int(kept.size()) == limit) break;
    const cv::Rect window(a.first, tmpl.size());
    if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) {
          return (cv::Rect(k.first, tmpl.size()) & window).area() > 0;
        })) {
      kept.push_back(a);
    }
  }
  return kept;
}

std::vector<cv::Point> places(const std::string& answer) {
  std::vector<cv::Point> out;
  const json found = json::parse(answer, nullptr, false);
  if (!found.is_array()) return out;
  for (const auto& f : found) out.emplace_back(f["left"].get<int>(), f["top"].get<int>());
  return out;
}

}  // namespace blocks

TEST(Limits, ALargerLimitNeverLosesTheExactCopyAmongDamagedOnes) {
  // Regression: with limit 2 and more the search answered "null" for this scene, although the
  // exact copy is there (limit 1 found it): a block texture halved at an odd offset scores low
  // at the reduced level, and with several results wanted candidates were cut there.
  std::mt19937 random(11);
  cv::Mat scene = blocks::texture({400, 300}, random);
  const cv::Mat tmpl = blocks::texture({80, 64}, random);
  tmpl.copyTo(scene(cv::Rect(9, 13, 80, 64)));
  blocks::damaged(tmpl, 12, random).copyTo(scene(cv::Rect(165, 201, 80, 64)));
  blocks::damaged(tmpl, 24, random).copyTo(scene(cv::Rect(301, 61, 80, 64)));
  const OpenCvMatchMat matcher;
  const auto want = blocks::reference(scene, tmpl, 0.9f, 5);
  ASSERT_EQ(want.size(), 3u) << "the scene holds one exact and two damaged copies above 0.9";
  for (int limit = 1; limit <= 5; ++limit) {
    const auto found =
        blocks::places(matcher.findImage0(scene, tmpl, 5, 0.9f, 0.9f, -1, limit, 0, 0, 0, 0));
    ASSERT_EQ(found.size(), std::min<std::size_t>(std::size_t(limit), 3)) << "limit " << limit;
    EXPECT_EQ(found[0], cv::Point(9, 13)) << "limit " << limit;
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], want[i].first) << limit;
  }
}

TEST(Limits, ACopyHalfAReducedPixelOffTheGridIsFound) {
  // Regression: an icon of thin lines pasted where it lies half a pixel of the nomination level
  // off that level's grid (here 4 pixels at level 3) scored too low there to be nominated, and a
  // search for two answered the original and a look-alike. Every offset of an 8 x 8 cell.
  const cv::Mat screen = cv::imread(std::string(VISTREL_EXAMPLES_DIR) + "/screen.png");
  const cv::Mat icon = screen(cv::Rect(61, 883, 120, 80)).clone();
  const OpenCvMatchMat matcher;
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      cv::Mat scene = screen.clone();
      const cv::Point at(296 + dx, 96 + dy);
      icon.copyTo(scene(cv::Rect(at, icon.size())));
      const auto found =
          blocks::places(matcher.findImage0(scene, icon, 5, 0.9f, 0.9f, -1, 2, 0, 0, 0, 0));
      EXPECT_NE(std::find(found.begin(), found.end(), at), found.end()) << at;
      EXPECT_NE(std::find(found.begin(), found.end(), cv::Point(61, 883)), found.end()) << at;
    }
  }
}

TEST(Limits, RandomScenesAgreeWithTheFullResolutionReference) {
  // Block textures with an exact copy and damaged copies at random places: for limits 1 to 5 the
  // search answers the reference's best windows.
  std::mt19937 random(5);
  const OpenCvMatchMat matcher;
  int compared = 0;
  for (int round = 0; round < 24; ++round) {
    cv::Mat scene = blocks::texture({360 + int(random() % 120), 260 + int(random() % 80)}, random);
    const cv::Size size(48 + 4 * int(random() % 12), 40 + 4 * int(random() % 8));
    const cv::Mat tmpl = blocks::texture(size, random);
    std::vector<cv::Rect> taken;
    for (int copy = 0; copy < 4; ++copy) {
      for (int attempt = 0; attempt < 50; ++attempt) {
        const cv::Rect at(int(random() % unsigned(scene.cols - size.width)),
                          int(random() % unsigned(scene.rows - size.height)), size.width,
                          size.height);
        if (std::any_of(taken.begin(), taken.end(),
                        [&](const cv::Rect& t) { return (t & at).area() > 0; })) {
          continue;
        }
        taken.push_back(at);
        const int blocksChanged = copy == 0 ? 0 : int(random() % 20);
        blocks::damaged(tmpl, blocksChanged, random).copyTo(scene(at));
        break;
      }
    }
    for (int limit = 1; limit <= 5; ++limit) {
      // Windows of equal similarity (a copy left undamaged) may come in either order.
      const auto all = blocks::reference(scene, tmpl, 0.85f, 99);
      const auto found =
          blocks::places(matcher.findImage0(scene, tmpl, 5, 0.85f, 0.85f, -1, limit, 0, 0, 0, 0));
      ASSERT_EQ(found.size(), std::min(all.size(), std::size_t(limit)))
          << "round " << round << " limit " << limit;
      for (std::size_t i = 0; i < found.size(); ++i) {
        const auto same = std::find_if(all.begin(), all.end(),
                                       [&](const auto& a) { return a.first == found[i]; });
        ASSERT_NE(same, all.end()) << "round " << round << " limit " << limit << " " << found[i];
        EXPECT_NEAR(same->second, all[i].second, 1e-4) << "round " << round << " limit " << limit;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 120);
}

}  // namespace
}  // namespace vistrel::native
