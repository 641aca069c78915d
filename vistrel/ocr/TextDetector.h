#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "vistrel/ocr/TextModels.h"

namespace vistrel::ocr {

/// Where text is on a picture: a DB detector's map of text probability, read as boxes.
struct DetectorSettings {
  /// The picture is reduced so that its longer side is at most this many pixels (each side then
  /// a multiple of 32).
  int longSide = 960;
  /// A pixel is text above this probability; a region is a box when its mean probability is at
  /// least `boxScore`; boxes grow by `unclip` times their area over their perimeter (the map
  /// marks the shrunken core of each text).
  double threshold = 0.3;
  double boxScore = 0.6;
  double unclip = 1.5;
};

/// The boxes of text on a BGR picture, in its pixels, each at least 3 pixels a side in the
/// detector's map; nothing for an empty picture. Runs on the caller's thread with its nets.
std::vector<cv::Rect> detectText(const cv::Mat& bgr, const DetectorSettings& settings, Nets& nets);

/// The boxes of a probability map (values 0..1, one channel float), in the map's pixels.
std::vector<cv::Rect> boxesOfMap(const cv::Mat& probability, const DetectorSettings& settings);

}  // namespace vistrel::ocr
