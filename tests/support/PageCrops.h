#pragma once

#include <fstream>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace vistrel::test {

/// A window cut exactly out of a rendered page's screenshot, unique on its page
/// (tests/data/pages/crops.tsv, picked by tools/pick_crops.cpp).
struct PageCrop {
  std::string page;
  cv::Rect window;
};

/// The screenshots of the rendered test pages (1170 x 2532, BGR), by page name.
inline const std::map<std::string, cv::Mat>& pageScreenshots(const std::string& pagesDir) {
  static const std::map<std::string, cv::Mat> pages = [&] {
    std::map<std::string, cv::Mat> all;
    for (const char* name : {"settings", "shop", "chat", "article", "notes"}) {
      all[name] = cv::imread(pagesDir + "/" + name + "@3x.png", cv::IMREAD_COLOR);
    }
    return all;
  }();
  return pages;
}

/// Every crop of the list, in its order.
inline std::vector<PageCrop> pageCrops(const std::string& pagesDir) {
  std::vector<PageCrop> crops;
  std::ifstream in(pagesDir + "/crops.tsv");
  PageCrop c;
  while (in >> c.page >> c.window.x >> c.window.y >> c.window.width >> c.window.height) {
    crops.push_back(c);
  }
  return crops;
}

/// The pages rendered at device scale factors 1, 2 and 3 (the pages of crops.tsv), by page name
/// and factor: the same CSS pixels at three pixel densities.
inline const std::map<std::pair<std::string, int>, cv::Mat>& densityScreenshots(
    const std::string& pagesDir) {
  static const std::map<std::pair<std::string, int>, cv::Mat> pages = [&] {
    std::map<std::pair<std::string, int>, cv::Mat> all;
    for (const char* name : {"settings", "shop", "chat", "article", "notes"}) {
      for (const int density : {1, 2, 3}) {
        all[{name, density}] = cv::imread(
            pagesDir + "/" + name + "@" + std::to_string(density) + "x.png", cv::IMREAD_COLOR);
      }
    }
    return all;
  }();
  return pages;
}

/// A crop of crops.tsv in CSS pixels (its window at factor 3, divided by 3 and rounded): at
/// factor d it is the window d times as large, cut from the page rendered at d.
inline cv::Rect cssWindow(const PageCrop& crop) {
  const auto third = [](int v) { return (v + 1) / 3; };
  return {third(crop.window.x), third(crop.window.y), third(crop.window.width),
          third(crop.window.height)};
}

inline cv::Rect atDensity(const cv::Rect& css, int density) {
  return {css.x * density, css.y * density, css.width * density, css.height * density};
}

/// Where the crop cut at density `from` lies in the page rendered at `to`: each density lays out
/// text and rounds edges on its own pixel grid, so the content of a CSS window moves by a pixel or
/// two between densities. The reference: the crop resized by to/from, searched at full
/// resolution within 3 CSS pixels of the window (cv::matchTemplate, TM_CCOEFF_NORMED).
inline cv::Point placeAtDensity(const std::string& pagesDir, const std::string& page,
                                const cv::Rect& css, int from, int to) {
  const auto& screens = densityScreenshots(pagesDir);
  const cv::Rect want = atDensity(css, to);
  if (from == to) return want.tl();
  cv::Mat tmpl;
  const double factor = double(to) / from;
  cv::resize(screens.at({page, from})(atDensity(css, from)), tmpl, want.size(), 0, 0,
             factor < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  const cv::Mat& screen = screens.at({page, to});
  const int margin = 3 * to;
  const cv::Rect area = cv::Rect(want.x - margin, want.y - margin, want.width + 2 * margin,
                                 want.height + 2 * margin) &
                        cv::Rect(0, 0, screen.cols, screen.rows);
  cv::Mat map;
  cv::matchTemplate(screen(area), tmpl, map, cv::TM_CCOEFF_NORMED);
  cv::Point at;
  cv::minMaxLoc(map, nullptr, nullptr, nullptr, &at);
  return at + area.tl();
}

}  // namespace vistrel::test
