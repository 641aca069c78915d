#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "vistrel/native/MatchOptions.h"

namespace vistrel::native::internal {

using native::ScaleRange;

/// A verified match: the window's top-left corner and size at full resolution, the similarity
/// computed there on every channel, and the template scale that gave it.
struct VerifiedMatch {
  cv::Point at;
  cv::Size size;
  float similarity = 0;
  double scale = 1;
};

/// Coarse-to-fine template search. A reduced gray level only nominates candidates (the best
/// separate peaks of its score map, however far blur lowered them); each is followed down the
/// levels and verified at full resolution on all channels in the neighbourhood its level leaves
/// uncertain. Answers the separate windows (no two overlapping) whose similarity reaches
/// `weakThreshold`, best first, at most `count`, keeping those that reach `threshold`. `level` -1
/// chooses the nomination level from the sizes; an explicit level is lowered until the reduced
/// template keeps a few pixels a side; below -1 nothing is searched. With `scales`, the template is
/// resized over the range and every match carries the scale found. Empty when nothing is found;
/// absent for a range with no usable scale. `image` and `tmpl` have the same channel count (1, 3 or
/// 4), 8 bits. With `best`, the candidate of highest similarity decided at full resolution is
/// given there whatever the thresholds (none when nothing could be decided).
std::optional<std::vector<VerifiedMatch>> verifiedSearch(const cv::Mat& image, const cv::Mat& tmpl,
                                                         int method, float weakThreshold,
                                                         float threshold, int level, int count,
                                                         const std::optional<ScaleRange>& scales,
                                                         std::optional<VerifiedMatch>* best = nullptr);

/// The pyramid level the search nominates at for these sizes when the caller leaves it open: the
/// deepest (at most 6) at which the smaller of the two keeps 8 pixels a side.
int nominationLevel(cv::Size image, cv::Size tmpl);

}  // namespace vistrel::native::internal
