// Picture search on real screens: exact crops of rendered pages (tests/data/pages) searched on
// their own screenshots through findImage with matrix ids, at the default thresholds. Beside it,
// in the same run: the unverified pyramid answer and the full-resolution colour search
// (cv::matchTemplate TM_CCOEFF_NORMED + minMaxLoc) of the same templates. Each benchmark reports
// the median time per crop and how many crops were found at their exact place; the summary
// reports the ratios of the medians. The scales benchmark searches copies resized by 2/3 and 3/2
// with "scales": [0.6, 1.6].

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
using vistrel::test::PageCrop;

const std::string kPages = VISTREL_TEST_DATA "/pages";

// Size classes by the template's smaller side, as the pyramid level is chosen.
std::string sizeClass(const cv::Size& s) {
  const int side = std::min(s.width, s.height);
  if (side < 64) return "side32-63";
  if (side < 128) return "side64-127";
  if (side < 256) return "side128-255";
  return "side256+";
}

struct Prepared {
  PageCrop crop;
  std::string screenId, templateId;
  cv::Mat screen, tmpl;
};

using vistrel::test::storeMatrix;

// Every crop, with the screenshot and template stored as matrices; `scale` resizes the template.
const std::vector<Prepared>& prepared(double scale) {
  static std::map<double, std::vector<Prepared>> cache;
  auto& list = cache[scale];
  if (!list.empty()) return list;
  static std::map<std::string, std::string> screenIds;
  const auto& pages = vistrel::test::pageScreenshots(kPages);
  for (const auto& crop : vistrel::test::pageCrops(kPages)) {
    const cv::Mat& screen = pages.at(crop.page);
    if (!screenIds.count(crop.page)) screenIds[crop.page] = storeMatrix(screen);
    cv::Mat tmpl = screen(crop.window).clone();
    if (scale != 1) {
      cv::resize(tmpl, tmpl, cv::Size(), scale, scale,
                 scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    list.push_back({crop, screenIds[crop.page], storeMatrix(tmpl), screen, tmpl});
  }
  return list;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Median time (ms) of each crop by benchmark name, with the crop's size class, for the summary.
std::map<std::string, std::vector<std::pair<std::string, double>>>& cropTimes() {
  static std::map<std::string, std::vector<std::pair<std::string, double>>> all;
  return all;
}

double classMedian(const std::string& name, const std::string& cls) {
  std::vector<double> v;
  for (const auto& [c, t] : cropTimes()[name]) {
    if (cls == "all" || c == cls) v.push_back(t);
  }
  return median(v);
}

using Search = std::function<cv::Point(const Prepared&)>;

// `firstLook`: the crops in turn from page after page, so that no search finds the reduced levels
// of its screen kept (they are kept for the last two screens searched).
void runCrops(benchmark::State& state, const std::string& name, double scale, const Search& search,
              bool firstLook = false) {
  std::vector<const Prepared*> chosen;
  for (const auto& p : prepared(scale)) chosen.push_back(&p);
  if (firstLook) {
    std::map<std::string, std::vector<const Prepared*>> byPage;
    for (const auto* p : chosen) byPage[p->crop.page].push_back(p);
    chosen.clear();
    for (std::size_t i = 0; chosen.size() < prepared(scale).size(); ++i) {
      for (const auto& [page, list] : byPage) {
        if (i < list.size()) chosen.push_back(list[i]);
      }
    }
  }
  std::vector<std::vector<double>> times(chosen.size());
  int exact = 0, found = 0;
  for (auto _ : state) {
    exact = found = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const cv::Point at = search(*chosen[i]);
      times[i].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (at.x >= 0) ++found;
      // The window's centre is where the crop's centre was (scaled copies), or its corner exactly.
      const cv::Point want = chosen[i]->crop.window.tl();
      if (scale == 1 ? at == want : std::abs(at.x - want.x) <= 3 && std::abs(at.y - want.y) <= 3) {
        ++exact;
      }
    }
  }
  auto& perCrop = cropTimes()[name];
  perCrop.clear();
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    perCrop.emplace_back(sizeClass(chosen[i]->crop.window.size()), median(times[i]));
  }
  const double m = classMedian(name, "all");
  state.counters["crops"] = double(chosen.size());
  state.counters["found"] = found;
  state.counters["at_place"] = exact;
  state.counters["median_crop_ms"] = m;
}

std::string request(const Prepared& p, const std::string& extra) {
  return R"({"imageId": ")" + p.screenId + R"(", "templateId": ")" + p.templateId + "\"" + extra +
         "}";
}

// The top-left corner of the first rectangle, (-1, -1) for none.
cv::Point firstRectangle(const std::string& text, const cv::Size& tmpl, double scale) {
  const auto found = nlohmann::json::parse(text, nullptr, false);
  if (!found.is_array() || found.empty()) return {-1, -1};
  const auto& f = found[0];
  cv::Point at(f["left"].get<int>(), f["top"].get<int>());
  if (scale != 1) {
    // Where the unscaled crop's corner is, from the found window's centre.
    const double cx = (f["left"].get<int>() + f["right"].get<int>()) / 2.0;
    const double cy = (f["top"].get<int>() + f["bottom"].get<int>()) / 2.0;
    at = cv::Point(int(std::lround(cx - tmpl.width / scale / 2)),
                   int(std::lround(cy - tmpl.height / scale / 2)));
  }
  return at;
}

const char* const kClasses[] = {"all", "side32-63", "side64-127", "side128-255", "side256+"};

void BM_Verified(benchmark::State& state) {
  runCrops(state, "verified", 1, [](const Prepared& p) {
    return firstRectangle(AutoApi::getInstance().findImage(request(p, "")), p.tmpl.size(), 1);
  });
}

void BM_Verified_FirstLook(benchmark::State& state) {
  runCrops(
      state, "verified_first_look", 1,
      [](const Prepared& p) {
        return firstRectangle(AutoApi::getInstance().findImage(request(p, "")), p.tmpl.size(), 1);
      },
      true);
}

void BM_Unverified(benchmark::State& state) {
  runCrops(state, "unverified", 1, [](const Prepared& p) {
    return firstRectangle(AutoApi::getInstance().findImage(request(p, R"(, "verify": false)")),
                          p.tmpl.size(), 1);
  });
}

void BM_Peer_FullResolutionColour(benchmark::State& state) {
  runCrops(state, "peer", 1, [](const Prepared& p) {
    cv::Mat map;
    cv::matchTemplate(p.screen, p.tmpl, map, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(map, nullptr, &best, nullptr, &at);
    return best >= 0.9 ? at : cv::Point(-1, -1);
  });
}

void BM_Scales(benchmark::State& state, double scale) {
  runCrops(state, scale < 1 ? "scaled2/3" : "scaled3/2", scale, [scale](const Prepared& p) {
    return firstRectangle(AutoApi::getInstance().findImage(request(p, R"(, "scales": [0.6, 1.6])")),
                          p.tmpl.size(), scale);
  });
}

void BM_Summary(benchmark::State& state) {
  for (auto _ : state) {
  }
  for (const char* cls : kClasses) {
    const double ours = classMedian("verified", cls);
    state.counters[std::string("verified_ms_") + cls] = ours;
    if (ours > 0) {
      state.counters[std::string("peer_over_verified_") + cls] = classMedian("peer", cls) / ours;
    }
  }
  const double ours = classMedian("verified", "all");
  if (ours > 0) {
    for (const char* scaled : {"scaled2/3", "scaled3/2"}) {
      state.counters[std::string(scaled) + "_over_verified"] = classMedian(scaled, "all") / ours;
    }
  }
}

BENCHMARK(BM_Verified)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verified_FirstLook)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unverified)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_FullResolutionColour)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scales, template_2_3, 2.0 / 3)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scales, template_3_2, 1.5)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->Iterations(1);

}  // namespace
