#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>

namespace vistrel::native::internal {

/// A position and its score.
struct Scored {
  cv::Point at;
  float score = 0;
};

/// Scores one template at chosen positions of an image, computed directly (no transform), with
/// OpenCV's definitions of the matching methods over all channels at once. Methods 0 and 1 give
/// the similarity 1 - normalised squared difference, so that higher is better for every method.
/// A template whose channels are all constant has no correlation; for it (and for the
/// squared-difference methods) the score is that similarity: 1 exactly where the window holds
/// the template's colours.
class TemplateScorer {
 public:
  /// `tmpl`: 8-bit, 1 to 4 channels; `method`: 0 to 5.
  TemplateScorer(const cv::Mat& tmpl, int method);

  /// True when every channel of the template is constant.
  bool flat() const { return flat_; }
  /// The method to hand to cv::matchTemplate for a score map with this scorer's meaning
  /// (squared-difference maps must be turned into similarities with 1 - value).
  int mapMethod() const;
  /// Turns a map made with mapMethod() into scores in place.
  void toScores(cv::Mat& map) const;

  /// The best score over the top-left positions in `positions`, clipped to the positions where
  /// the template fits inside `image` (same type as the template); the first in row order wins
  /// ties. Absent when no position is left.
  std::optional<Scored> best(const cv::Mat& image, cv::Rect positions) const;

 private:
  float scoreAt(const cv::Mat& image, cv::Point at) const;

  cv::Mat tmpl_;  // continuous copy
  int method_;
  int channels_;
  std::int64_t pixels_;
  std::int64_t sum_[4] = {};
  std::int64_t squares_ = 0;
  bool flat_ = false;
};

}  // namespace vistrel::native::internal
