#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "vistrel/native/MatchOptions.h"
#include "vistrel/native/internal/VerifiedSearch.h"

namespace vistrel::native::internal {

/// The opaque pixels of a four-channel template: 255 where alpha is at least 128, 0 elsewhere.
cv::Mat opaqueMask(const cv::Mat& tmpl);

/// Template search on the template's opaque pixels only (`mask`, 8-bit, 0 or 255, same size).
/// Candidates are nominated in gray on a reduced level (OpenCV's masked matchTemplate) and each is
/// decided at full resolution on every channel within the positions its level leaves uncertain.
/// Similarity: the masked normalised correlation coefficient (method 3: the masked normalised
/// cross correlation; method 1: one minus the masked normalised squared difference). Answers the
/// separate windows reaching both thresholds, best first, at most `count`; with `scales`, over
/// the range (factors 1.1 apart) or the listed factors, each match with its scale. `image` and
/// `tmpl` have the same channel count (1 or 3). With `best`, the best candidate decided.
std::vector<VerifiedMatch> maskedSearch(const cv::Mat& image, const cv::Mat& tmpl,
                                        const cv::Mat& mask, int method, float weakThreshold,
                                        float threshold, int count,
                                        const std::optional<ScaleRange>& scales,
                                        std::optional<VerifiedMatch>* best = nullptr);

}  // namespace vistrel::native::internal
