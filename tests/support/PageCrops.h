#pragma once

#include <fstream>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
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

}  // namespace vistrel::test
