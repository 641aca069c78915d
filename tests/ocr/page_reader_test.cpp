#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "tests/support/TextMeasures.h"
#include "vistrel/ocr/LineReader.h"
#include "vistrel/ocr/PageReader.h"
#include "vistrel/ocr/TextDetector.h"
#include "vistrel/ocr/TextModels.h"
#include "vistrel/ocr/VisionOcr.h"

namespace vistrel::ocr {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::fileText;

std::string pagesFile(const std::string& name) {
  return std::string(VISTREL_TEST_DATA) + "/pages/" + name;
}

std::shared_ptr<const TextModels> models() {
  auto shared = TextModels::shared();
  EXPECT_TRUE(shared) << TextModels::problem();
  return shared;
}

std::vector<PageLine> readPage(const cv::Mat& bgr, bool fast,
                               std::vector<std::string> languages = {"zh-Hans", "en-US"},
                               PageStats* stats = nullptr) {
  PageOptions options;
  options.fast = fast;
  options.languages = std::move(languages);
  auto lines = PageReader::read(bgr, options, models(), stats);
  EXPECT_TRUE(lines);
  return lines.value_or(std::vector<PageLine>{});
}

// --- App screens ------------------------------------------------------------------------------

// Screens rendered by Chromium with icons beside text in every row, avatars, status and tab bars,
// white-on-colour buttons, a dark theme and Chinese, at two pixel densities; their text is known.
TEST(OcrAppScreens, ReadWithinTheirErrorRatesAndNoIconIsALine) {
  ASSERT_TRUE(models());
  const struct {
    const char* screen;
    double fast, accurate;  // most characters wrong allowed, white space ignored
  } screens[] = {{"app-chat", 0.04, 0.02},
                 {"app-login", 0.04, 0.02},
                 {"app-bank", 0.04, 0.02},
                 {"app-settings-zh", 0.08, 0.03}};
  for (const auto& s : screens) {
    const std::string expected = fileText(pagesFile(std::string(s.screen) + ".txt"));
    std::vector<std::string> expectedWords;
    std::istringstream words(expected);
    for (std::string word; words >> word;) expectedWords.push_back(word);
    for (const char* density : {"@2x", "@3x"}) {
      const cv::Mat screen = cv::imread(pagesFile(s.screen + std::string(density) + ".png"));
      ASSERT_FALSE(screen.empty()) << s.screen << density;
      for (const bool fast : {true, false}) {
        PageReader::forget();
        const std::string where = s.screen + std::string(density) + (fast ? " fast" : " accurate");
        std::string text;
        for (const auto& line : readPage(screen, fast)) {
          text += line.text + "\n";
          // Every line is text of the screen: a line of one or two characters one of its words
          // exactly (what an icon alone reads as), a longer one a stretch of its text.
          if (test::characters(line.text).size() <= 2) {
            EXPECT_NE(std::find(expectedWords.begin(), expectedWords.end(), line.text),
                      expectedWords.end())
                << where << ": \"" << line.text << "\" is no word of the screen";
          } else {
            EXPECT_LE(test::distanceWithin(line.text, expected) * 5,
                      test::characters(line.text).size())
                << where << ": \"" << line.text << "\" is not on the screen";
          }
        }
        EXPECT_LE(test::screenErrorRate(text, expected), fast ? s.fast : s.accurate)
            << where << "\n"
            << text;
      }
    }
  }
}

TEST(OcrWords, EachWordAndChineseCharacterHasItsOwnBox) {
  ASSERT_TRUE(models());
  const cv::Mat screen = cv::imread(pagesFile("app-settings-zh@3x.png"));
  const auto lines = readPage(screen, false);
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [](const PageLine& l) { return l.text == "蓝牙 Bluetooth"; });
  ASSERT_NE(line, lines.end());
  ASSERT_EQ(line->words.size(), 3u);
  EXPECT_EQ(line->words[0].text, "蓝");
  EXPECT_EQ(line->words[1].text, "牙");
  EXPECT_EQ(line->words[2].text, "Bluetooth");
  for (std::size_t i = 0; i < 3; ++i) {
    const cv::Rect& box = line->words[i].box;
    EXPECT_EQ(box & line->box, box) << "word " << i << " lies within its line";
    if (i > 0) {
      EXPECT_GE(box.x, line->words[i - 1].box.br().x) << "word " << i << " follows";
    }
  }
  // One character of 16-point text at three pixels a point: about 48 pixels wide.
  EXPECT_NEAR(line->words[0].box.width, 48, 12);
  EXPECT_LT(line->words[2].box.width, line->box.width * 3 / 4);

  // A word within a Latin line, read by either recognizer.
  const cv::Mat chat = cv::imread(pagesFile("app-chat@3x.png"));
  for (const bool fast : {true, false}) {
    for (const auto& l : readPage(chat, fast)) {
      if (l.text.find("café") == std::string::npos) continue;
      const auto word = std::find_if(l.words.begin(), l.words.end(),
                                     [](const PageWord& w) { return w.text == "café"; });
      ASSERT_NE(word, l.words.end()) << l.text;
      // The last word of its line: its right edge is the line's.
      EXPECT_NEAR(word->box.br().x, l.box.br().x, 4);
      EXPECT_NEAR(word->box.width, 4 * 16 * 3 * 0.6, 40);
    }
  }
}

// Reading the next screenshot of the same screen reads only what changed.
TEST(OcrRepeatedFrames, OnlyChangedRowsAreSearchedAndChangedBoxesRead) {
  ASSERT_TRUE(models());
  PageReader::forget();
  const cv::Mat screen = cv::imread(pagesFile("app-bank@3x.png"));
  PageStats stats;
  const auto first = readPage(screen, true, {"en-US"}, &stats);
  EXPECT_EQ(stats.rowsSearched, screen.rows);
  EXPECT_EQ(stats.read, stats.boxes);

  const auto same = readPage(screen.clone(), true, {"en-US"}, &stats);
  EXPECT_EQ(stats.rowsSearched, 0);
  EXPECT_EQ(stats.read, 0u);
  ASSERT_EQ(same.size(), first.size());
  for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].text, first[i].text);

  // One line rewritten: "Phone bill" becomes "Water bill".
  const auto phone = std::find_if(first.begin(), first.end(),
                                  [](const PageLine& l) { return l.text == "Phone bill"; });
  ASSERT_NE(phone, first.end());
  cv::Mat changed = screen.clone();
  const cv::Rect where = phone->box + cv::Size(20, 0);
  changed(where).setTo(cv::Scalar(255, 255, 255));
  cv::putText(changed, "Water bill", {where.x, where.y + where.height - 8},
              cv::FONT_HERSHEY_SIMPLEX, where.height / 26.0, cv::Scalar(0, 0, 0),
              std::max(2, where.height / 14), cv::LINE_AA);
  const auto next = readPage(changed, true, {"en-US"}, &stats);
  EXPECT_LT(stats.rowsSearched, screen.rows / 5);
  EXPECT_LE(stats.read, 3u);
  std::string text;
  for (const auto& l : next) text += l.text + "\n";
  EXPECT_NE(text.find("Water bill"), std::string::npos) << text;
  EXPECT_EQ(text.find("Phone bill"), std::string::npos) << text;
  EXPECT_NE(text.find("Savings plan"), std::string::npos) << text;
  EXPECT_EQ(next.size(), first.size());
}

// --- Parts ------------------------------------------------------------------------------------

TEST(TextDetector, BoxesOfAProbabilityMap) {
  cv::Mat map(100, 200, CV_32F, cv::Scalar(0));
  map(cv::Rect(20, 40, 100, 10)).setTo(0.9);   // a line of text: grown back on every side
  map(cv::Rect(150, 10, 2, 2)).setTo(0.95);    // a speck: no box
  map(cv::Rect(150, 60, 30, 20)).setTo(0.35);  // text by the threshold, too unsure for a box
  map(cv::Rect(0, 90, 40, 10)).setTo(0.8);     // at the edge: the box stays within the map
  const auto boxes = boxesOfMap(map, DetectorSettings{});
  ASSERT_EQ(boxes.size(), 2u);
  const auto line =
      std::find_if(boxes.begin(), boxes.end(), [](const cv::Rect& b) { return b.y < 50; });
  ASSERT_NE(line, boxes.end());
  // Grown by 1.5 x area / perimeter = 1.5 x 1000 / 220, about 7 pixels a side.
  EXPECT_EQ(*line, cv::Rect(13, 33, 114, 24));
  for (const cv::Rect& b : boxes) EXPECT_EQ(b & cv::Rect(0, 0, 200, 100), b);
  EXPECT_TRUE(boxesOfMap(cv::Mat(64, 64, CV_32F, cv::Scalar(0)), DetectorSettings{}).empty());
}

TEST(LineReader, StepsDecodedToCharactersWithTheirPlaces) {
  const std::vector<std::string> characters{"", "a", "b", " "};
  // Steps: a a _ a b ' ' b (_ the blank): "aab b", repeats merged only without a blank between.
  const int best[] = {1, 1, 0, 1, 2, 3, 2};
  cv::Mat output(std::vector<int>{1, 7, 4}, CV_32F, cv::Scalar(0.0));
  for (int t = 0; t < 7; ++t) output.at<float>(0, t, best[t]) = 0.9f;
  const ReadLine line = decodeLine(output, characters, 0.5);
  EXPECT_EQ(line.text, "aab b");
  ASSERT_EQ(line.characters.size(), 5u);
  // Each step covers 8 input pixels, 4 of the box's at scale 0.5.
  EXPECT_EQ(line.characters[0].left, 0);
  EXPECT_EQ(line.characters[0].right, 8);
  EXPECT_EQ(line.characters[1].left, 12);
  EXPECT_NEAR(line.confidence, 0.9f, 1e-6);
  EXPECT_EQ(
      decodeLine(cv::Mat(std::vector<int>{1, 3, 4}, CV_32F, cv::Scalar(0)), characters, 1).text,
      "");
}

TEST(LineReader, LineWidthsComeFromAFewSizes) {
  EXPECT_EQ(lineWidth({10, 48}), 96);
  EXPECT_EQ(lineWidth({300, 48}), 320);
  EXPECT_EQ(lineWidth({100000, 48}), TextModels::kWidest);
  EXPECT_EQ(lineWidth({0, 0}), 96);
}

TEST(PageText, WordCharactersAndWords) {
  const std::pair<const char*, bool> texts[] = {{"Log in", true}, {"设置", true}, {"12", true},
                                                {"é", true},      {">", false},   {"•• —", false},
                                                {"", false}};
  for (const auto& [text, has] : texts) EXPECT_EQ(hasWordCharacter(text), has) << text;

  const std::vector<std::string> chars{"蓝", "牙", " ", "B", "t", "8", "7", "%", ">"};
  using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(wordRuns(chars), (Runs{{0, 1}, {1, 2}, {3, 9}}));
  std::vector<bool> parted(chars.size(), false);
  parted[5] = parted[8] = true;
  EXPECT_EQ(wordRuns(chars, parted), (Runs{{0, 1}, {1, 2}, {3, 5}, {5, 8}, {8, 9}}));
  EXPECT_TRUE(wordRuns({" ", " "}).empty());
}

// --- Models -----------------------------------------------------------------------------------

TEST(TextModelsFolder, MissingOrForeignModelsAreNamed) {
  ASSERT_TRUE(models());
  const fs::path source = TextModels::folder();
  const fs::path dir = fs::temp_directory_path() / ("vistrel_models_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto [none, why] = TextModels::load(dir);
  EXPECT_FALSE(none);
  EXPECT_NE(why.find(dir.string()), std::string::npos) << why;
  EXPECT_NE(why.find("scripts/setup.sh"), std::string::npos) << why;

  fs::copy_file(source / "det.onnx", dir / "det.onnx");
  fs::copy_file(source / "keys.txt", dir / "keys.txt");
  std::ofstream(dir / "rec.onnx") << "not a model";
  std::tie(none, why) = TextModels::load(dir);
  EXPECT_FALSE(none);
  EXPECT_NE(why.find("not one the set-up script prepared"), std::string::npos) << why;

  fs::copy_file(source / "rec.onnx", dir / "rec.onnx", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "keys.txt") << "a\nb\n";
  std::tie(none, why) = TextModels::load(dir);
  EXPECT_FALSE(none);
  EXPECT_NE(why.find("its keys name 4"), std::string::npos) << why;

  fs::copy_file(source / "keys.txt", dir / "keys.txt", fs::copy_options::overwrite_existing);
  const auto [loaded, nothing] = TextModels::load(dir);
  ASSERT_TRUE(loaded) << nothing;
  // A net for each width, its steps one per 8 pixels.
  for (const int width : {96, 328, 1080}) {
    cv::dnn::Net net = loaded->recognizer(width);
    net.setInput(cv::Mat(std::vector<int>{1, 3, 48, width}, CV_32F, cv::Scalar(0)));
    EXPECT_EQ(net.forward().size[1], width / 8) << width;
  }
  fs::remove_all(dir);
}

// Without models the pages are read the way they were before, and the log says so once.
TEST(TextModelsFolder, WithoutModelsTesseractReadsAndTheLogSaysSoOnce) {
  const std::string input =
      (fs::temp_directory_path() / ("vistrel_ocr_" + std::to_string(::getpid()) + ".jsonl"))
          .string();
  {
    std::ofstream out(input);
    out << R"({"op":"addImage","args":[{"file":")" << pagesFile("help@2x.png") << R"("}],"as":"s"})"
        << "\n";
    for (int i = 0; i < 2; ++i)
      out << R"({"op":"ocrImage","args":["{\"imageId\":\"${s}\"}"]})"
          << "\n";
  }
  const std::string errors = input + ".err";
  const std::string command = "VISTREL_MODELS=/nonexistent " + std::string(VISTREL_BINARY) +
                              " serve < " + input + " 2>" + errors;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<json> answers;
  char buffer[1 << 16];
  while (std::fgets(buffer, sizeof buffer, pipe)) answers.push_back(json::parse(buffer));
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_EQ(answers.size(), 3u);
  const json lines = json::parse(answers[1]["result"].get<std::string>());
  EXPECT_GT(lines.size(), 20u);
  EXPECT_FALSE(lines[0].contains("words"));
  const std::string log = fileText(errors);
  const std::string notice = "no text models in /nonexistent";
  ASSERT_NE(log.find(notice), std::string::npos) << log;
  EXPECT_EQ(log.find(notice, log.find(notice) + 1), std::string::npos) << log;
  fs::remove(input);
  fs::remove(errors);
}

TEST(OcrResult, LinesCarryTheirWords) {
  platform::TextObservation line;
  line.text = "Wi-Fi on";
  line.x = 0.1, line.y = 0.5, line.width = 0.5, line.height = 0.1;
  line.words = {{"Wi-Fi", 0.9f, 0.1, 0.5, 0.3, 0.1}, {"on", 0.8f, 0.45, 0.5, 0.15, 0.1}};
  const json lines = json::parse(VisionOcr::detectTextHandler({line}, 200, 100));
  ASSERT_EQ(lines[0]["words"].size(), 2u);
  EXPECT_EQ(
      lines[0]["words"][1],
      json::parse(
          R"({"text":"on","confidence":0.800000011920929,"x":90,"y":40,"width":30,"height":10})"));
  EXPECT_EQ(lines[0]["label"], "Wi-Fi on");
}

}  // namespace
}  // namespace vistrel::ocr
