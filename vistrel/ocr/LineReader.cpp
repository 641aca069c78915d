#include "vistrel/ocr/LineReader.h"

#include <algorithm>
#include <cmath>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace vistrel::ocr {
namespace {

constexpr int kLineHeight = 48;
// Each output step of the recognizer covers this many input pixels.
constexpr int kStep = 8;
// Widths nets are kept for: a box is read at the narrowest that holds it (at most half again as
// wide), so that a few warm nets serve every line.
constexpr int kWidths[] = {96, 144, 224, 320, 480, 720, 1080, 1600, 2400, TextModels::kWidest};

}  // namespace

int lineWidth(cv::Size size) {
  if (size.width <= 0 || size.height <= 0) return kWidths[0];
  const double needed = std::ceil(kLineHeight * static_cast<double>(size.width) / size.height);
  for (const int w : kWidths) {
    if (needed <= w) return w;
  }
  return TextModels::kWidest;
}

cv::Mat lineInput(const cv::Mat& bgr, int width, int& filled) {
  filled = std::clamp(static_cast<int>(std::ceil(kLineHeight * static_cast<double>(bgr.cols) /
                                                 std::max(1, bgr.rows))),
                      1, width);
  cv::Mat resized;
  cv::resize(bgr, resized, {filled, kLineHeight}, 0, 0, cv::INTER_LINEAR);
  // (pixel / 255 - 0.5) / 0.5, blank (0) beyond the box.
  cv::Mat line(kLineHeight, width, CV_32FC3, cv::Scalar::all(0));
  resized.convertTo(line(cv::Rect(0, 0, filled, kLineHeight)), CV_32FC3, 2.0 / 255, -1.0);
  return cv::dnn::blobFromImage(line);
}

ReadLine decodeLine(const cv::Mat& output, const std::vector<std::string>& characters,
                    double scale) {
  ReadLine line;
  if (output.dims != 3 || output.size[0] != 1) return line;
  const int steps = output.size[1], classes = output.size[2];
  int previous = 0;
  double total = 0;
  for (int t = 0; t < steps; ++t) {
    const float* p = output.ptr<float>(0, t);
    const int best = static_cast<int>(std::max_element(p, p + classes) - p);
    const float confidence = p[best];
    if (best != 0 && best < static_cast<int>(characters.size())) {
      const int left = static_cast<int>(std::floor(t * kStep * scale));
      const int right = static_cast<int>(std::ceil((t + 1) * kStep * scale));
      if (best == previous && !line.characters.empty()) {
        // The same character over more steps.
        auto& c = line.characters.back();
        c.right = right;
        c.confidence = std::max(c.confidence, confidence);
      } else {
        line.characters.push_back({characters[static_cast<std::size_t>(best)], confidence, left,
                                   right});
      }
    }
    previous = best;
  }
  // Spaces at the ends say nothing.
  while (!line.characters.empty() && line.characters.back().text == " ") {
    line.characters.pop_back();
  }
  while (!line.characters.empty() && line.characters.front().text == " ") {
    line.characters.erase(line.characters.begin());
  }
  for (const auto& c : line.characters) {
    line.text += c.text;
    total += static_cast<double>(c.confidence);
  }
  if (!line.characters.empty()) {
    line.confidence = static_cast<float>(total / static_cast<double>(line.characters.size()));
  }
  return line;
}

ReadLine readLine(const cv::Mat& bgr, Nets& nets) {
  if (bgr.empty()) return {};
  const int width = lineWidth(bgr.size());
  int filled = 0;
  const cv::Mat input = lineInput(bgr, width, filled);
  cv::dnn::Net& net = nets.recognizer(width);
  net.setInput(input);
  const cv::Mat output = net.forward();
  return decodeLine(output, nets.models().characters(),
                    static_cast<double>(bgr.cols) / std::max(1, filled));
}

}  // namespace vistrel::ocr
