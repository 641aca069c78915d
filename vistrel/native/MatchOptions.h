#pragma once

#include <optional>
#include <vector>

namespace vistrel::native {

/// The template scales searched: a range, both ends included (`min` to `max`), or, when `list`
/// holds factors, those factors (each give or take 3 %).
struct ScaleRange {
  double min = 1;
  double max = 1;
  std::vector<double> list;
};

/// How a template search decides. By default the reduced level only nominates candidates and
/// each is verified at full resolution (exact positions, full-resolution similarity); `verify`
/// false gives the plain pyramid answer: decided at the reduced level, positions multiples of
/// 2^level. `scales` (verified search only) searches the template resized over the range, and
/// every result carries the scale found.
struct MatchOptions {
  bool verify = true;
  std::optional<ScaleRange> scales;
  /// When nothing reaches the thresholds: answer the best candidate verified instead of "null",
  /// as {"best": match} (verified search only).
  bool best = false;
};

}  // namespace vistrel::native
