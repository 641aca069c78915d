// Text recognition of screenshots beside the plain use of Tesseract on the same image in the same
// run: the `tesseract` command with OMP_THREAD_LIMIT=1 and the same languages. Each row reports
// the character error rate of what it read against the screen's known text ("cer", in percent,
// white space ignored).
//
// Screens: text-dense pages (help, article, notes) and app screens with icons in every row,
// avatars, status and tab bars, white-on-colour buttons, a dark theme and Chinese, at device
// scale factors 2 and 3.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>

#include "tests/support/TextMeasures.h"
#include "vistrel/ocr/PageReader.h"
#include "vistrel/ocr/VisionOcr.h"
#include "vistrel/platform/PlatformImage.h"

namespace {

using vistrel::test::fileText;
using vistrel::test::screenErrorRate;

std::string page(const std::string& name) {
  return std::string(VISTREL_TEST_DATA) + "/pages/" + name;
}

const char* const kScreens[] = {
    "app-chat@3x", "app-chat@2x", "app-login@3x",       "app-login@2x",
    "app-bank@3x", "app-bank@2x", "app-settings-zh@3x", "app-settings-zh@2x",
    "help@3x",     "help@2x",     "article@3x",         "notes@3x"};
constexpr int kScreenCount = sizeof(kScreens) / sizeof(kScreens[0]);

std::string screenName(std::int64_t index) { return kScreens[static_cast<std::size_t>(index)]; }

std::string expectedText(std::int64_t index) {
  const std::string name = screenName(index);
  return fileText(page(name.substr(0, name.find('@')) + ".txt"));
}

void tesseractCommand(benchmark::State& state, const char* languages) {
  const std::string name = screenName(state.range(0));
  const std::string out = "/tmp/vistrel_ocr_bench_" + std::to_string(::getpid());
  const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + page(name + ".png") + "' '" + out +
                              "' -l " + languages + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("tesseract failed");
  }
  state.counters["cer"] =
      100.0 * screenErrorRate(fileText(out + ".txt"), expectedText(state.range(0)));
  std::remove((out + ".txt").c_str());
  state.SetLabel(name);
}

void BM_TesseractCommandEnglish(benchmark::State& state) { tesseractCommand(state, "eng"); }
void BM_TesseractCommandDefaultLanguages(benchmark::State& state) {
  tesseractCommand(state, "chi_sim+eng");
}

void readWith(benchmark::State& state, const std::string& options) {
  const std::string name = screenName(state.range(0));
  const auto image = vistrel::platform::PlatformImage::fromFile(page(name + ".png"));
  vistrel::ocr::VisionOcr ocr;
  ocr.initOcr(options);
  ocr.ocr(image);  // nets and engines warm, as they stay in a running script
  std::string answer;
  for (auto _ : state) {
    state.PauseTiming();
    vistrel::ocr::PageReader::forget();  // every reading a first one
    state.ResumeTiming();
    answer = ocr.ocr(image);
  }
  std::string text;
  for (const auto& line : nlohmann::json::parse(answer)) text += line.value("label", "") + "\n";
  state.counters["cer"] = 100.0 * screenErrorRate(text, expectedText(state.range(0)));
  state.SetLabel(name);
}

void BM_OcrFastEnglish(benchmark::State& state) {
  readWith(state, R"({"level": "fast", "languages": "en-US"})");
}
void BM_OcrAccurateEnglish(benchmark::State& state) {
  readWith(state, R"({"level": "accurate", "languages": "en-US"})");
}
void BM_OcrFastDefaultLanguages(benchmark::State& state) {
  readWith(state, R"({"level": "fast"})");
}
void BM_OcrAccurateDefaultLanguages(benchmark::State& state) {
  readWith(state, R"({"level": "accurate"})");
}

// The same screen again with one line changed: only that line's rows are searched and read.
void repeatedFrame(benchmark::State& state, const std::string& options) {
  const std::string name = screenName(state.range(0));
  cv::Mat screen = cv::imread(page(name + ".png"), cv::IMREAD_UNCHANGED);
  cv::cvtColor(screen, screen, screen.channels() == 4 ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGBA);
  const auto frame = [&](int n) {
    cv::Mat copy = screen.clone();
    // A counter drawn where a line of the screen is: the next frame differs in those rows only.
    cv::rectangle(copy, cv::Rect(40, copy.rows / 3, copy.cols / 2, copy.rows / 40),
                  cv::Scalar(255, 255, 255, 255), cv::FILLED);
    cv::putText(copy, "Step " + std::to_string(n), {48, copy.rows / 3 + copy.rows / 50},
                cv::FONT_HERSHEY_SIMPLEX, copy.rows / 1400.0, cv::Scalar(0, 0, 0, 255),
                std::max(1, copy.rows / 700), cv::LINE_AA);
    return vistrel::platform::PlatformImage::fromRgba(
        copy.cols, copy.rows, std::vector<std::uint8_t>(copy.datastart, copy.dataend));
  };
  vistrel::ocr::VisionOcr ocr;
  ocr.initOcr(options);
  ocr.ocr(frame(0));
  int n = 1;
  for (auto _ : state) {
    state.PauseTiming();
    const auto next = frame(n++);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ocr.ocr(next));
  }
  state.SetLabel(name);
}

void BM_OcrRepeatedFrameFast(benchmark::State& state) {
  repeatedFrame(state, R"({"level": "fast"})");
}
void BM_OcrRepeatedFrameAccurate(benchmark::State& state) {
  repeatedFrame(state, R"({"level": "accurate"})");
}

// English alone is asked for on the screens without Chinese.
void englishScreens(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < kScreenCount; ++i) {
    if (screenName(i).find("-zh") == std::string::npos) b->Arg(i);
  }
  b->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
  b->UseRealTime();
}

void appScreens(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < 8; ++i) b->Arg(i);
  b->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
  b->UseRealTime();
}

void oneScreen(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(4);
  b->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
  b->UseRealTime();
}

BENCHMARK(BM_TesseractCommandEnglish)->Apply(englishScreens);
BENCHMARK(BM_TesseractCommandDefaultLanguages)->Apply(appScreens);
BENCHMARK(BM_OcrFastEnglish)->Apply(englishScreens);
BENCHMARK(BM_OcrAccurateEnglish)->Apply(englishScreens);
BENCHMARK(BM_OcrFastDefaultLanguages)->Apply(appScreens);
BENCHMARK(BM_OcrAccurateDefaultLanguages)->Apply(appScreens);
BENCHMARK(BM_OcrRepeatedFrameFast)->Apply(oneScreen);
BENCHMARK(BM_OcrRepeatedFrameAccurate)->Apply(oneScreen);

}  // namespace
