#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace vistrel::native::internal {

/// A gray image laid out for direct correlation: for every row, each position x holds the pair
/// (pixel x, pixel x + 1) as two 16-bit values, so that one multiply-add of a vector takes two
/// template columns at several positions at once.
class PairRows {
 public:
  explicit PairRows(const cv::Mat& gray);

  const cv::Mat& gray() const { return gray_; }
  /// The pairs of row y, from position 0; padded so that reads past the row's end stay inside.
  const std::int16_t* row(int y) const {
    return pairs_.data() + std::size_t(y) * std::size_t(stride_);
  }

 private:
  cv::Mat gray_;
  int stride_ = 0;  // 16-bit values per row
  std::vector<std::int16_t> pairs_;
};

/// The normalised correlation coefficient (cv::TM_CCOEFF_NORMED) of a small gray template at every
/// position of the image, computed directly, with the template's deviations from its mean
/// rounded to 1/16 of a level: fit for ranking positions, not for reporting. The map has
/// cv::matchTemplate's layout. Uses AVX2 where the processor has it and `wide` allows it.
cv::Mat correlationMap(const PairRows& image, const cv::Mat& tmpl, bool wide = true);

/// Whether this processor runs the AVX2 form of correlationMap.
bool wideCorrelationAvailable();

/// Whether correlationMap serves this template size (otherwise use cv::matchTemplate).
bool directCorrelationFits(cv::Size tmpl);

}  // namespace vistrel::native::internal
