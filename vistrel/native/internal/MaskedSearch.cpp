#include "vistrel/native/internal/MaskedSearch.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace vistrel::native::internal {
namespace {

constexpr int kNominationSide = 12;  // the template's smaller side at the nomination level
constexpr int kMaxLevel = 4;
constexpr int kNominations = 24;
constexpr double kScaleStep = 1.1;
constexpr int kMaxFactors = 64;
constexpr int kMinSide = 4;

int scoringMethod(int method) {
  return method == cv::TM_SQDIFF_NORMED || method == cv::TM_CCORR_NORMED ? method
                                                                         : cv::TM_CCOEFF_NORMED;
}

// Similarities (higher is better) from a masked map. A window without contrast under the mask
// leaves the normalisation near zero: its number (none, infinite, or far outside [-1, 1] from
// rounding) scores nothing.
void toScores(cv::Mat& map, int method) {
  if (method == cv::TM_SQDIFF_NORMED) map = 1.0 - map;
  cv::patchNaNs(map, -1);
  map.setTo(-1, map > 1.001);
  map.setTo(-1, map < -1.001);
  cv::threshold(map, map, 1.0, 1.0, cv::THRESH_TRUNC);
}

cv::Mat masked(const cv::Mat& image, const cv::Mat& tmpl, const cv::Mat& mask, int method) {
  cv::Mat map;
  cv::matchTemplate(image, tmpl, map, method, mask);
  toScores(map, method);
  return map;
}

cv::Mat reduced(const cv::Mat& m, int level, int interpolation) {
  if (level == 0) return m;
  cv::Mat out;
  cv::resize(m, out, cv::Size(std::max(1, m.cols >> level), std::max(1, m.rows >> level)), 0, 0,
             interpolation);
  return out;
}

cv::Mat binary(const cv::Mat& mask) { return mask >= 128; }

cv::Mat gray(const cv::Mat& m) {
  if (m.channels() == 1) return m;
  cv::Mat out;
  cv::cvtColor(m, out, cv::COLOR_BGR2GRAY);
  return out;
}

std::vector<double> factorsOf(const std::optional<ScaleRange>& scales) {
  if (!scales) return {1.0};
  if (!scales->list.empty()) return scales->list;
  std::vector<double> factors;
  for (double f = scales->min; f <= scales->max * 1.0001 && int(factors.size()) < kMaxFactors;
       f *= kScaleStep) {
    factors.push_back(f);
  }
  if (factors.back() < scales->max / 1.0001 && int(factors.size()) < kMaxFactors) {
    factors.push_back(scales->max);
  }
  return factors;
}

// Whether the pixels under the mask vary by less than kFlat in every channel.
constexpr double kFlat = 2.0;
bool flat(const cv::Mat& pixels, const cv::Mat& mask) {
  cv::Scalar mean, deviation;
  cv::meanStdDev(pixels, mean, deviation, mask);
  for (int c = 0; c < pixels.channels(); ++c) {
    if (deviation[c] >= kFlat) return false;
  }
  return true;
}

bool overlap(const VerifiedMatch& a, const VerifiedMatch& b) {
  const cv::Rect ra(a.at, a.size), rb(b.at, b.size);
  const int shared = (ra & rb).area();
  return shared * 2 > std::min(ra.area(), rb.area());
}

}  // namespace

cv::Mat opaqueMask(const cv::Mat& tmpl) {
  cv::Mat alpha;
  cv::extractChannel(tmpl, alpha, 3);
  return alpha >= 128;
}

std::vector<VerifiedMatch> maskedSearch(const cv::Mat& image, const cv::Mat& tmpl,
                                        const cv::Mat& mask, int method, float weakThreshold,
                                        float threshold, int count,
                                        const std::optional<ScaleRange>& scales,
                                        std::optional<VerifiedMatch>* best) {
  method = scoringMethod(method);
  const cv::Mat imageGray = gray(image);
  const float wanted = std::max(weakThreshold, threshold);
  std::vector<VerifiedMatch> decided;
  for (const double factor : factorsOf(scales)) {
    cv::Mat t = tmpl, m = mask;
    if (factor != 1.0) {
      const cv::Size size(int(std::lround(tmpl.cols * factor)),
                          int(std::lround(tmpl.rows * factor)));
      if (size.width < kMinSide || size.height < kMinSide) continue;
      cv::resize(tmpl, t, size, 0, 0, factor < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
      cv::resize(mask, m, size, 0, 0, factor < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
      m = binary(m);
    }
    if (t.cols > image.cols || t.rows > image.rows || cv::countNonZero(m) == 0) continue;
    const bool flatTemplate = flat(t, m);
    // Nomination: gray, on the level where the template keeps kNominationSide pixels a side.
    int level = 0;
    while (level < kMaxLevel && (std::min(t.cols, t.rows) >> (level + 1)) >= kNominationSide)
      ++level;
    const cv::Mat levelMask = binary(reduced(m, level, cv::INTER_AREA));
    if (cv::countNonZero(levelMask) == 0) continue;
    cv::Mat map = masked(reduced(imageGray, level, cv::INTER_AREA),
                         reduced(gray(t), level, cv::INTER_AREA), levelMask, method);
    // The best separate peaks of the map, each decided at full resolution.
    const cv::Size separation(std::max(1, (t.cols >> level) / 4),
                              std::max(1, (t.rows >> level) / 4));
    for (int n = 0; n < kNominations; ++n) {
      double score = 0;
      cv::Point at;
      cv::minMaxLoc(map, nullptr, &score, nullptr, &at);
      if (score <= -1) break;
      cv::rectangle(map, cv::Rect(at - cv::Point(separation), separation * 2 + cv::Size(1, 1)),
                    cv::Scalar(-1), cv::FILLED);
      const int radius = (1 << level) + 1;
      const cv::Rect area = cv::Rect((at.x << level) - radius, (at.y << level) - radius,
                                     t.cols + 2 * radius, t.rows + 2 * radius) &
                            cv::Rect(0, 0, image.cols, image.rows);
      if (area.width < t.cols || area.height < t.rows) continue;
      cv::Mat fine = masked(image(area), t, m, method);
      double fineScore = 0;
      cv::Point fineAt;
      cv::minMaxLoc(fine, nullptr, &fineScore, nullptr, &fineAt);
      // A window flat under the mask (a plain background) has no correlation to speak of,
      // whatever rounding made of it; a template flat under its mask matches flat windows.
      if (!flatTemplate && flat(image(cv::Rect(area.tl() + fineAt, t.size())), m)) continue;
      const VerifiedMatch match{area.tl() + fineAt, t.size(), float(fineScore),
                                std::round(factor * 1000) / 1000};
      if (best && (!*best || match.similarity > (*best)->similarity)) *best = match;
      if (match.similarity >= wanted) decided.push_back(match);
    }
  }
  std::stable_sort(
      decided.begin(), decided.end(),
      [](const VerifiedMatch& a, const VerifiedMatch& b) { return a.similarity > b.similarity; });
  std::vector<VerifiedMatch> kept;
  for (const auto& d : decided) {
    if (int(kept.size()) == count) break;
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const VerifiedMatch& k) { return overlap(k, d); })) {
      kept.push_back(d);
    }
  }
  return kept;
}

}  // namespace vistrel::native::internal
