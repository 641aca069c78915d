// Text recognition of text-dense screenshots (rendered pages at device scale factors 2 and 3)
// beside the best plain use of Tesseract on the same image in the same run: the `tesseract`
// command with OMP_THREAD_LIMIT=1, English. Each row reports the character error rate of what it
// read against the page's known text ("cer", in percent).

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/TextMeasures.h"
#include "vistrel/ocr/VisionOcr.h"
#include "vistrel/platform/PlatformImage.h"

namespace {

using vistrel::test::characterErrorRate;
using vistrel::test::words;

std::string page(const std::string& name) {
  return std::string(VISTREL_TEST_DATA) + "/pages/" + name;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pages: help (the densest, mixed fonts), article (serif body), notes (dark theme).
const char* const kPages[] = {"help@3x", "help@2x", "article@3x", "notes@3x"};

std::string expectedText(std::int64_t pageIndex) {
  std::string name = kPages[static_cast<std::size_t>(pageIndex)];
  return words(fileText(page(name.substr(0, name.find('@')) + ".txt")));
}

void BM_TesseractCommand(benchmark::State& state) {
  const std::string name = kPages[static_cast<std::size_t>(state.range(0))];
  const std::string out = "/tmp/vistrel_ocr_bench_" + std::to_string(::getpid());
  const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + page(name + ".png") + "' '" + out +
                              "' -l eng >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("tesseract failed");
  }
  state.counters["cer"] =
      100.0 * characterErrorRate(words(fileText(out + ".txt")), expectedText(state.range(0)));
  std::remove((out + ".txt").c_str());
  state.SetLabel(name);
}

void readWith(benchmark::State& state, const std::string& options) {
  const std::string name = kPages[static_cast<std::size_t>(state.range(0))];
  const auto image = vistrel::platform::PlatformImage::fromFile(page(name + ".png"));
  vistrel::ocr::VisionOcr ocr;
  ocr.initOcr(options);
  ocr.ocr(image);  // engines warm, as they stay in a running script
  std::string answer;
  for (auto _ : state) answer = ocr.ocr(image);
  std::string text;
  for (const auto& line : nlohmann::json::parse(answer)) text += line.value("label", "") + " ";
  state.counters["cer"] = 100.0 * characterErrorRate(words(text), expectedText(state.range(0)));
  state.SetLabel(name);
}

void BM_OcrFast(benchmark::State& state) {
  readWith(state, R"({"level": "fast", "languages": "en-US"})");
}
void BM_OcrAccurate(benchmark::State& state) {
  readWith(state, R"({"level": "accurate", "languages": "en-US"})");
}
void BM_OcrFastDefaultLanguages(benchmark::State& state) {
  readWith(state, R"({"level": "fast"})");
}
void BM_OcrAccurateDefaultLanguages(benchmark::State& state) {
  readWith(state, R"({"level": "accurate"})");
}

void pages(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < 4; ++i) b->Arg(i);
  b->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
  b->UseRealTime();
}

BENCHMARK(BM_TesseractCommand)->Apply(pages);
BENCHMARK(BM_OcrFast)->Apply(pages);
BENCHMARK(BM_OcrAccurate)->Apply(pages);
BENCHMARK(BM_OcrFastDefaultLanguages)->Apply(pages);
BENCHMARK(BM_OcrAccurateDefaultLanguages)->Apply(pages);

}  // namespace
