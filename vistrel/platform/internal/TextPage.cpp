#include "vistrel/platform/internal/TextPage.h"

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

namespace vistrel::platform::internal {
namespace {

// Pixels darker than a row's lightest by more than this are ink.
constexpr int kInkContrast = 48;
// Grounds darker than this carry light text, grounds at least this light dark text.
constexpr int kDarkGround = 100;
constexpr int kLightGround = 200;
// Text lighter and darker than its ground by amounts this close: undecided.
constexpr int kUndecided = 8;

}  // namespace

cv::Mat lightText(const cv::Mat& gray) {
  // Measured on a quarter-size copy, over windows of about 60 x 60 pixels: the ground is their
  // median (text covers less than half of any such window, and a median keeps the edges of bars
  // and buttons where they are), the text whatever departs from it the most, lighter or darker.
  cv::Mat small;
  cv::resize(gray, small, {std::max(1, gray.cols / 4), std::max(1, gray.rows / 4)}, 0, 0,
             cv::INTER_AREA);
  cv::Mat ground = small.clone(), lightest, darkest;
  if (small.cols >= 15 && small.rows >= 15) cv::medianBlur(small, ground, 15);
  const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, {15, 15});
  cv::dilate(small, lightest, window);
  cv::erode(small, darkest, window);
  cv::Mat light(small.size(), CV_8U);
  for (int y = 0; y < small.rows; ++y) {
    const auto* g = ground.ptr<std::uint8_t>(y);
    const auto* hi = lightest.ptr<std::uint8_t>(y);
    const auto* lo = darkest.ptr<std::uint8_t>(y);
    auto* out = light.ptr<std::uint8_t>(y);
    for (int x = 0; x < small.cols; ++x) {
      // Dark grounds carry light text and light grounds dark text; on mid tones (coloured
      // buttons and bars) the text is whatever departs the most, dark where that is unclear.
      bool lighter = g[x] < kDarkGround;
      if (g[x] >= kDarkGround && g[x] < kLightGround) {
        const int above = hi[x] - g[x], below = g[x] - lo[x];
        lighter = above > below + kUndecided;
      }
      out[x] = lighter ? 255 : 0;
    }
  }
  cv::resize(light, light, gray.size(), 0, 0, cv::INTER_NEAREST);
  return light;
}

void darkTextOnLight(cv::Mat& gray, int stroke) {
  if (gray.empty()) return;
  const cv::Mat dark = lightText(gray);
  // The exact ground: closing wipes out dark strokes thinner than the kernel, opening light
  // ones; both keep bars, buttons and their corners where they are.
  const int k = std::max(3, stroke | 1);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {k, k});
  cv::Mat ground;
  cv::morphologyEx(gray, ground, cv::MORPH_CLOSE, kernel);
  if (cv::countNonZero(dark) > 0) {
    cv::Mat light;
    cv::morphologyEx(gray, light, cv::MORPH_OPEN, kernel);
    light.copyTo(ground, dark);
    // Light text: inverted, with its ground.
    cv::Mat inverted;
    cv::bitwise_not(gray, inverted);
    inverted.copyTo(gray, dark);
    cv::bitwise_not(ground, inverted);
    inverted.copyTo(ground, dark);
  }
  // Every ground brought to white, so that one threshold parts ink from ground everywhere, and
  // the contrast doubled: faint gray captions come out as dark as body text, light rules stay
  // light.
  cv::divide(gray, ground, gray, 255.0);
  gray.convertTo(gray, CV_8U, 2.0, -255.0);
}

int medianGlyphHeight(const cv::Mat& gray) {
  if (gray.empty()) return 0;
  cv::Mat ink, labels, stats, centroids;
  cv::bitwise_not(gray, ink);
  gray.copyTo(ink, ~lightText(gray));  // dark text on light ground everywhere
  cv::threshold(ink, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  std::vector<int> heights;
  heights.reserve(static_cast<std::size_t>(std::max(count, 0)));
  const int tallest = std::max(3, gray.rows / 4);
  for (int i = 1; i < count; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    // Glyph-sized: not specks, not rules, frames or pictures.
    if (h >= 3 && h <= tallest && w <= 3 * h && stats.at<int>(i, cv::CC_STAT_AREA) >= 4) {
      heights.push_back(h);
    }
  }
  if (heights.size() < 8) return 0;
  auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return *middle;
}

std::vector<int> bandCuts(const cv::Mat& gray, int parts, int minBand) {
  std::vector<int> cuts;
  if (gray.empty() || parts < 2) return cuts;
  cv::Mat lightest, darkest;
  cv::reduce(gray, lightest, 1, cv::REDUCE_MAX);
  cv::reduce(gray, darkest, 1, cv::REDUCE_MIN);
  // Stretches of empty rows, as [first, last].
  std::vector<std::pair<int, int>> empty;
  for (int y = 0; y < gray.rows; ++y) {
    if (lightest.at<std::uint8_t>(y) - darkest.at<std::uint8_t>(y) > kInkContrast) continue;
    if (!empty.empty() && empty.back().second == y - 1) {
      empty.back().second = y;
    } else {
      empty.emplace_back(y, y);
    }
  }
  int previous = 0;
  for (int k = 1; k < parts; ++k) {
    const int ideal = static_cast<int>(static_cast<long long>(gray.rows) * k / parts);
    int best = -1;
    for (const auto& [first, last] : empty) {
      const int middle = (first + last) / 2;
      if (middle - previous < minBand || gray.rows - middle < minBand) continue;
      if (best < 0 || std::abs(middle - ideal) < std::abs(best - ideal)) best = middle;
    }
    // Only near the ideal: far off, the bands would be too uneven to be worth it.
    if (best < 0 || std::abs(best - ideal) > gray.rows / (2 * parts)) continue;
    cuts.push_back(best);
    previous = best;
  }
  return cuts;
}

std::string pronounI(std::string line) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '|' || (i > 0 && line[i - 1] != ' ')) continue;
    const std::size_t next = i + 1;
    if (next >= line.size()) continue;
    if (line[next] == '\'' && next + 1 < line.size() && lower(line[next + 1])) {
      line[i] = 'I';
    } else if (line[next] == ' ') {
      const std::size_t word = line.find_first_not_of(' ', next);
      if (word != std::string::npos && lower(line[word])) line[i] = 'I';
    }
  }
  return line;
}

std::vector<std::size_t> readingOrder(const std::vector<cv::Rect>& boxes) {
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto middle2 = [&](std::size_t i) { return 2 * boxes[i].y + boxes[i].height; };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return middle2(a) < middle2(b); });
  std::size_t row = 0;
  while (row < order.size()) {
    const cv::Rect& first = boxes[order[row]];
    std::size_t end = row + 1;
    while (end < order.size() && middle2(order[end]) / 2 <= first.y + first.height) ++end;
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(row),
                     order.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
    row = end;
  }
  return order;
}

}  // namespace vistrel::platform::internal
