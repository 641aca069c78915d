#include "vistrel/ocr/TextDetector.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace vistrel::ocr {
namespace {

// The detector was trained on pictures normalised per channel (B, G, R order) by these.
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kDeviation[3] = {0.229f, 0.224f, 0.225f};

// A map marks at most this many regions; past it the rest is noise.
constexpr std::size_t kMostRegions = 1000;

int roundTo32(double v) { return std::max(32, static_cast<int>(std::lround(v / 32.0)) * 32); }

}  // namespace

std::vector<cv::Rect> boxesOfMap(const cv::Mat& probability, const DetectorSettings& settings) {
  cv::Mat text = probability > settings.threshold;
  std::vector<std::vector<cv::Point>> regions;
  cv::findContours(text, regions, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  if (regions.size() > kMostRegions) regions.resize(kMostRegions);
  const cv::Rect whole(0, 0, probability.cols, probability.rows);
  std::vector<cv::Rect> boxes;
  for (const auto& region : regions) {
    const cv::Rect core = cv::boundingRect(region) & whole;
    if (core.width < 3 || core.height < 3) continue;
    // The mean probability within the region's own outline.
    cv::Mat mask(core.size(), CV_8U, cv::Scalar(0));
    std::vector<std::vector<cv::Point>> outline{region};
    cv::fillPoly(mask, outline, cv::Scalar(255), cv::LINE_8, 0, -core.tl());
    if (cv::mean(probability(core), mask)[0] < settings.boxScore) continue;
    // Grown back from the shrunken core by area x unclip / perimeter on every side.
    const double area = static_cast<double>(core.width) * core.height;
    const double grow = area * settings.unclip / (2.0 * (core.width + core.height));
    const int g = static_cast<int>(std::lround(grow));
    const cv::Rect box = cv::Rect(core.x - g, core.y - g, core.width + 2 * g, core.height + 2 * g) &
                         whole;
    if (box.width < 5 || box.height < 5) continue;
    boxes.push_back(box);
  }
  return boxes;
}

std::vector<cv::Rect> detectText(const cv::Mat& bgr, const DetectorSettings& settings,
                                 Nets& nets) {
  if (bgr.empty()) return {};
  const double reduce =
      std::min(1.0, settings.longSide / static_cast<double>(std::max(bgr.cols, bgr.rows)));
  const cv::Size size(roundTo32(bgr.cols * reduce), roundTo32(bgr.rows * reduce));
  cv::Mat input;
  cv::resize(bgr, input, size, 0, 0, cv::INTER_LINEAR);
  input.convertTo(input, CV_32FC3, 1.0 / 255);
  input -= cv::Scalar(kMean[0], kMean[1], kMean[2]);
  cv::divide(input, cv::Scalar(kDeviation[0], kDeviation[1], kDeviation[2]), input);
  const cv::Mat blob = cv::dnn::blobFromImage(input);

  cv::dnn::Net& net = nets.detector(size);
  net.setInput(blob);
  const cv::Mat out = net.forward();
  const cv::Mat probability(size.height, size.width, CV_32F, const_cast<float*>(out.ptr<float>()));

  const double sx = static_cast<double>(bgr.cols) / size.width;
  const double sy = static_cast<double>(bgr.rows) / size.height;
  std::vector<cv::Rect> boxes;
  const cv::Rect whole(0, 0, bgr.cols, bgr.rows);
  for (const cv::Rect& b : boxesOfMap(probability, settings)) {
    const int left = static_cast<int>(std::floor(b.x * sx));
    const int top = static_cast<int>(std::floor(b.y * sy));
    const int right = static_cast<int>(std::ceil((b.x + b.width) * sx));
    const int bottom = static_cast<int>(std::ceil((b.y + b.height) * sy));
    const cv::Rect box = cv::Rect(left, top, right - left, bottom - top) & whole;
    if (!box.empty()) boxes.push_back(box);
  }
  return boxes;
}

}  // namespace vistrel::ocr
