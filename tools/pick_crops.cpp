// Picks the picture-search crops of the test pages: windows cut exactly out of each screenshot,
// not flat and unique on their page (no other separate window scores 0.95 or more at full
// resolution). Writes one line per crop: page x y width height.
//   build/tools/vistrel_pick_crops tests/data/pages > tests/data/pages/crops.tsv
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

namespace {

bool flat(const cv::Mat& crop) {
  cv::Mat gray;
  cv::cvtColor(crop, gray, cv::COLOR_BGR2GRAY);
  cv::Scalar mean, deviation;
  cv::meanStdDev(gray, mean, deviation);
  if (deviation[0] < 12) return true;
  // Mostly one colour: a crop of background with a sliver of something.
  int histogram[256] = {};
  for (int y = 0; y < gray.rows; ++y) {
    for (int x = 0; x < gray.cols; ++x) ++histogram[gray.at<unsigned char>(y, x)];
  }
  int most = 0;
  for (int count : histogram) most = std::max(most, count);
  return most > gray.total() * 7 / 10;
}

// The best score of a window that does not overlap the crop's own window.
double secondBest(const cv::Mat& page, const cv::Mat& crop, cv::Point at) {
  cv::Mat map;
  cv::matchTemplate(page, crop, map, cv::TM_CCOEFF_NORMED);
  const cv::Rect own(std::max(at.x - crop.cols + 1, 0), std::max(at.y - crop.rows + 1, 0),
                     2 * crop.cols - 1, 2 * crop.rows - 1);
  map(own & cv::Rect(0, 0, map.cols, map.rows)).setTo(-1);
  double best = 0;
  cv::minMaxLoc(map, nullptr, &best);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGES_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const cv::Size sizes[] = {{48, 48},   {64, 48},   {96, 64},   {120, 80}, {160, 96},
                            {200, 120}, {256, 160}, {320, 160}, {400, 240}};
  std::mt19937 random(20261212);
  for (const char* name : {"settings", "shop", "chat", "article", "notes"}) {
    const cv::Mat page = cv::imread(dir + "/" + name + "@3x.png", cv::IMREAD_COLOR);
    if (page.empty()) return 1;
    // Crops are centred on places where something is drawn (an edge), clamped to the page.
    cv::Mat gray, edges;
    cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    cv::Canny(gray, edges, 50, 150);
    std::vector<cv::Point> drawn;
    cv::findNonZero(edges, drawn);
    std::uniform_int_distribution<std::size_t> pick(0, drawn.size() - 1);
    int kept = 0;
    for (int attempt = 0; kept < 14 && attempt < 2000; ++attempt) {
      const cv::Size size = sizes[kept % std::size(sizes)];
      const cv::Point centre = drawn[pick(random)];
      const cv::Point at(std::clamp(centre.x - size.width / 2, 0, page.cols - size.width),
                         std::clamp(centre.y - size.height / 2, 0, page.rows - size.height));
      const cv::Mat crop = page(cv::Rect(at, size)).clone();
      if (flat(crop) || secondBest(page, crop, at) >= 0.95) continue;
      std::printf("%s\t%d\t%d\t%d\t%d\n", name, at.x, at.y, size.width, size.height);
      std::fflush(stdout);
      ++kept;
    }
  }
  return 0;
}
