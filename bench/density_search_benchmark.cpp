// Picture search across pixel densities: the crops of the rendered test pages (tests/data/pages,
// crops.tsv) cut from the page rendered at one device scale factor and searched in the same page
// rendered at another, for every pair of factors 1, 2 and 3, through findImage with matrix ids:
//   own    the crop cut from the searched page itself (its own size, one scale): the reference
//   range  "scales": [1/3, 3]: any phone density
//   from   "from": the size of the screen the crop was cut from
// Beside them in the same run: OpenCV's full-resolution search of the crop resized by the known
// factor (cv::matchTemplate TM_CCOEFF_NORMED + minMaxLoc), and the plain multi-scale loop a user
// writes (the crop resized to each density ratio 1/3, 1/2, 2/3, 1, 3/2, 2, 3, each searched at
// full resolution, the best kept), on a sample of the crops. Each row: the median time per crop
// and how many crops were found within 4 pixels of their place; the summary gives the ratios of
// the medians to "own".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/PageCrops.h"
#include "tests/support/StoredMatrix.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/native/FindColorMatBridge.h"

namespace {

using vistrel::api::AutoApi;

const std::string kPages = VISTREL_TEST_DATA "/pages";

using vistrel::test::storeMatrix;

const std::string& screenId(const std::string& page, int density) {
  static std::map<std::pair<std::string, int>, std::string> ids;
  auto& id = ids[{page, density}];
  if (id.empty()) id = storeMatrix(vistrel::test::densityScreenshots(kPages).at({page, density}));
  return id;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::map<std::string, double>& medians() {
  static std::map<std::string, double> all;
  return all;
}

// A crop's place in the searched page and what a search answered: the top-left corner found.
using Search = std::function<std::optional<cv::Point>(const std::string& page, const cv::Rect& css,
                                                      int from, int to)>;

void run(benchmark::State& state, const std::string& mode, const Search& search,
         std::size_t sample = 0) {
  const int from = int(state.range(0)), to = int(state.range(1));
  auto crops = vistrel::test::pageCrops(kPages);
  if (sample && crops.size() > sample) {
    std::vector<vistrel::test::PageCrop> every;
    for (std::size_t i = 0; i < crops.size(); i += crops.size() / sample) every.push_back(crops[i]);
    crops = every;
  }
  std::vector<std::vector<double>> times(crops.size());
  int near = 0;
  for (auto _ : state) {
    near = 0;
    for (std::size_t i = 0; i < crops.size(); ++i) {
      const cv::Rect css = vistrel::test::cssWindow(crops[i]);
      const auto start = std::chrono::steady_clock::now();
      const auto at = search(crops[i].page, css, from, to);
      times[i].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      const cv::Point want = vistrel::test::placeAtDensity(kPages, crops[i].page, css, from, to);
      if (at && std::abs(at->x - want.x) <= 4 && std::abs(at->y - want.y) <= 4) ++near;
    }
  }
  std::vector<double> perCrop;
  for (const auto& t : times) perCrop.push_back(median(t));
  const double m = median(perCrop);
  medians()[mode + std::to_string(from) + std::to_string(to)] = m;
  state.counters["crops"] = double(crops.size());
  state.counters["near"] = near;
  state.counters["median_crop_ms"] = m;
  state.SetLabel(std::to_string(from) + "x -> " + std::to_string(to) + "x");
}

// A template of the crop as cut at density `from`, stored once.
const std::string& templateId(const std::string& page, const cv::Rect& css, int from) {
  static std::map<std::tuple<std::string, int, int, int>, std::string> ids;
  auto& id = ids[{page, css.x, css.y, from}];
  if (id.empty()) {
    const cv::Mat screen = vistrel::test::densityScreenshots(kPages).at({page, from});
    id = storeMatrix(screen(vistrel::test::atDensity(css, from)).clone());
  }
  return id;
}

std::optional<cv::Point> firstCorner(const std::string& answer) {
  const auto found = nlohmann::json::parse(answer, nullptr, false);
  if (!found.is_array() || found.empty()) return std::nullopt;
  return cv::Point(found[0]["left"].get<int>(), found[0]["top"].get<int>());
}

std::optional<cv::Point> find(const std::string& page, const cv::Rect& css, int from, int to,
                              const std::string& extra) {
  const std::string request = R"({"imageId": ")" + screenId(page, to) + R"(", "templateId": ")" +
                              templateId(page, css, from) + "\"" + extra + "}";
  return firstCorner(AutoApi::getInstance().findImage(request));
}

// A crop from another density is no exact copy (each density lays text and edges out on its own
// pixel grid): its windows score 0.85-0.98, so these searches ask for 0.8.
constexpr const char* kOtherGrid = R"(, "threshold": 0.8, "weakThreshold": 0.8)";

void BM_Own(benchmark::State& state) {
  run(state, "own", [](const std::string& page, const cv::Rect& css, int, int to) {
    return find(page, css, to, to, "");
  });
}

void BM_Range(benchmark::State& state) {
  run(state, "range", [](const std::string& page, const cv::Rect& css, int from, int to) {
    return find(page, css, from, to, R"(, "scales": [0.3333, 3])" + std::string(kOtherGrid));
  });
}

void BM_From(benchmark::State& state) {
  run(state, "from", [](const std::string& page, const cv::Rect& css, int from, int to) {
    return find(page, css, from, to,
                ", \"from\": [" + std::to_string(390 * from) + ", " + std::to_string(844 * from) +
                    "]" + kOtherGrid);
  });
}

// The crop resized to the density ratio, searched at full resolution.
std::optional<std::pair<cv::Point, double>> fullResolution(const std::string& page,
                                                           const cv::Rect& css, int from, int to,
                                                           double factor) {
  const auto& screens = vistrel::test::densityScreenshots(kPages);
  const cv::Mat crop = screens.at({page, from})(vistrel::test::atDensity(css, from));
  cv::Mat tmpl;
  cv::resize(crop, tmpl, cv::Size(), factor, factor,
             factor < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  const cv::Mat& screen = screens.at({page, to});
  if (tmpl.cols > screen.cols || tmpl.rows > screen.rows || tmpl.cols < 2 || tmpl.rows < 2) {
    return std::nullopt;
  }
  cv::Mat map;
  cv::matchTemplate(screen, tmpl, map, cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(map, nullptr, &best, nullptr, &at);
  return std::pair{at, best};
}

void BM_Peer_FullResolutionKnownFactor(benchmark::State& state) {
  run(
      state, "peer_known",
      [](const std::string& page, const cv::Rect& css, int from,
         int to) -> std::optional<cv::Point> {
        const auto r = fullResolution(page, css, from, to, double(to) / from);
        if (!r || r->second < 0.8) return std::nullopt;
        return r->first;
      },
      10);
}

void BM_Peer_MultiScaleLoop(benchmark::State& state) {
  run(
      state, "peer_loop",
      [](const std::string& page, const cv::Rect& css, int from,
         int to) -> std::optional<cv::Point> {
        std::optional<std::pair<cv::Point, double>> best;
        for (const double factor : {1.0 / 3, 0.5, 2.0 / 3, 1.0, 1.5, 2.0, 3.0}) {
          const auto r = fullResolution(page, css, from, to, factor);
          if (r && (!best || r->second > best->second)) best = r;
        }
        if (!best || best->second < 0.8) return std::nullopt;
        return best->first;
      },
      10);
}

void BM_Summary(benchmark::State& state) {
  for (auto _ : state) {
  }
  for (const auto& [name, m] : medians()) {
    if (name.rfind("own", 0) == 0 || m <= 0) continue;
    const std::string pair = name.substr(name.size() - 2);
    const double own = medians()["own" + pair];
    if (own > 0) state.counters[name.substr(0, name.size() - 2) + "_over_own_" + pair] = m / own;
  }
}

void pairs(benchmark::internal::Benchmark* b) {
  for (const int from : {1, 2, 3}) {
    for (const int to : {1, 2, 3}) {
      if (from != to) b->Args({from, to});
    }
  }
  b->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Own)->Apply(pairs);
BENCHMARK(BM_From)->Apply(pairs);
BENCHMARK(BM_Range)->Apply([](benchmark::internal::Benchmark* b) {
  pairs(b);
  b->Iterations(1);
});
BENCHMARK(BM_Peer_FullResolutionKnownFactor)->Apply([](benchmark::internal::Benchmark* b) {
  pairs(b);
  b->Iterations(1);
});
BENCHMARK(BM_Peer_MultiScaleLoop)->Apply([](benchmark::internal::Benchmark* b) {
  pairs(b);
  b->Iterations(1);
});
BENCHMARK(BM_Summary)->Iterations(1);

}  // namespace
