#include "vistrel/native/OpenCvMatchMat.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "vistrel/native/internal/MaskedSearch.h"
#include "vistrel/native/internal/NativeLog.h"
#include "vistrel/platform/Console.h"

namespace vistrel::native {

using internal::logLine;

namespace {

constexpr int kMinReducedSide = 4;
// Results of one search at most (more separate windows than a screen holds).
constexpr int kMaxResults = 4096;

bool needConvert(const cv::Mat& m) { return m.channels() != 2 && m.channels() != 3; }

cv::Mat bgra2bgr(const cv::Mat& m) {
  cv::Mat out;
  cv::cvtColor(m, out, m.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  return out;
}

}  // namespace

int OpenCvMatchMat::selectPyramidLevel(const cv::Mat& image, const cv::Mat& tmpl) {
  const int m = std::min({image.rows, image.cols, tmpl.rows, tmpl.cols});
  const int q = m / 16;
  if (q <= 0) return 0;
  const int level = static_cast<int>(std::log2(static_cast<double>(q)));
  return std::clamp(level, 0, 6);
}

cv::Mat OpenCvMatchMat::getPyramidDownAtLevel(const cv::Mat& mat, int level) {
  if (level <= 0) return mat;
  int rows = mat.rows, cols = mat.cols;
  for (int i = 0; i < level; ++i) {
    rows = (rows + 1) / 2;
    cols = (cols + 1) / 2;
  }
  cv::Mat out;
  cv::resize(mat, out, cv::Size(cols, rows), 0, 0, cv::INTER_LINEAR);
  return out;
}

cv::Mat OpenCvMatchMat::matchTemplate(const cv::Mat& image, const cv::Mat& tmpl, int method) {
  cv::Mat map;
  if (method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED) {
    cv::matchTemplate(image, tmpl, map, cv::TM_SQDIFF_NORMED);
    map = 1.0 - map;  // similarity: higher is better, 1 for identical windows
    return map;
  }
  cv::matchTemplate(image, tmpl, map, method);
  return map;
}

void OpenCvMatchMat::getBestMatched(cv::Mat& map, const cv::Mat& tmpl, float threshold,
                                    std::vector<CvMatchMat>& list, int count) {
  for (int i = 0; i < count; ++i) {
    double maxValue = 0;
    cv::Point at;
    cv::minMaxLoc(map, nullptr, &maxValue, nullptr, &at);
    const auto score = static_cast<float>(maxValue);
    if (!(score >= threshold) || !(score > 0)) return;
    list.push_back({at.x, at.y, score});
    const int x0 = std::max(at.x - tmpl.cols + 1, 0), y0 = std::max(at.y - tmpl.rows + 1, 0);
    const int x1 = std::min(map.cols - 1, at.x + tmpl.cols);
    const int y1 = std::min(map.rows - 1, at.y + tmpl.rows);
    map(cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1)).setTo(0);
  }
}

std::vector<CvMatchMat> OpenCvMatchMat::fastTemplateMatching(const cv::Mat& image,
                                                             const cv::Mat& tmpl, int method,
                                                             float weakThreshold, float threshold,
                                                             int maxLevel, int limit) const {
  const int count = std::clamp(limit, 1, kMaxResults);
  int top = maxLevel == -1 ? selectPyramidLevel(image, tmpl) : maxLevel;
  std::vector<CvMatchMat> result;
  if (top < 0) return result;
  // A level at which the reduced template would keep fewer than kMinReducedSide pixels a side
  // (a template of a pixel or two matches anything) is lowered to the deepest that keeps them.
  const int side = std::min(tmpl.rows, tmpl.cols);
  while (top > 0 && (top >= 30 || (side >> top) < kMinReducedSide)) --top;
  for (int level = top; level >= 0; --level) {
    if (level != top && !(level == top - 1 && top > 2)) break;
    const cv::Mat reducedImage = getPyramidDownAtLevel(image, level);
    const cv::Mat reducedTmpl = getPyramidDownAtLevel(tmpl, level);
    if (reducedTmpl.cols > reducedImage.cols || reducedTmpl.rows > reducedImage.rows) break;
    cv::Mat map = matchTemplate(reducedImage, reducedTmpl, method);
    std::vector<CvMatchMat> collected;
    getBestMatched(map, reducedTmpl, weakThreshold, collected, count);
    if (!collected.empty()) {
      for (const auto& m : collected) {
        if (m.similarity >= threshold) result.push_back({m.x << level, m.y << level, m.similarity});
      }
      return result;
    }
  }
  return result;
}

std::optional<std::vector<internal::VerifiedMatch>> OpenCvMatchMat::search(
    const char* name, const cv::Mat& imageIn, const cv::Mat& tmplIn, int method,
    float weakThreshold, float threshold, int maxLevel, int limit, int& x, int& y, int w, int h,
    const MatchOptions& options, std::optional<internal::VerifiedMatch>* best) const {
  if (debug_) {
    logLine("%s image width:%d height:%d", name, imageIn.cols, imageIn.rows);
    logLine("%s tmpl width:%d height:%d", name, tmplIn.cols, tmplIn.rows);
    logLine("%s matchMethod:%d weakThreshold:%lf strictThreshold:%lf", name, method,
            double{weakThreshold}, double{threshold});
    logLine("%s maxLevel:%d limit:%d", name, maxLevel, limit);
    logLine("%s x:%d y:%d w:%d h:%d", name, x, y, w, h);
  }
  // Over scales, a template larger than the image may still fit at its smallest factor.
  const double smallest =
      options.verify && options.scales ? std::min(1.0, options.scales->min) : 1.0;
  const auto fits = [&](const cv::Mat& m) {
    return m.cols >= int(std::floor(tmplIn.cols * smallest)) &&
           m.rows >= int(std::floor(tmplIn.rows * smallest));
  };
  if (imageIn.empty() || tmplIn.empty() || !fits(imageIn)) return std::nullopt;
  // Two-channel matrices and unknown methods cannot be matched: a clear failure.
  if (imageIn.channels() == 2 || tmplIn.channels() == 2 || method < 0 || method > 5 ||
      imageIn.depth() != CV_8U || tmplIn.depth() != CV_8U) {
    return std::nullopt;
  }
  cv::Mat image = imageIn, tmpl = tmplIn;
  bool imageConverted = false, tmplConverted = false;
  // A template with transparent pixels is matched on its opaque ones (alpha 128 and above), in
  // colour (or gray when the image is gray); one without any has nothing to match.
  cv::Mat opaque;
  if (tmplIn.channels() == 4) {
    const cv::Mat mask = internal::opaqueMask(tmplIn);
    const auto opaquePixels = std::size_t(cv::countNonZero(mask));
    if (opaquePixels == 0) {
      platform::logErr(
          std::string(name) +
          ": the template is transparent all over (alpha below 128): nothing to match");
      return std::nullopt;
    }
    // Some pixels transparent: matched on the others (opaque all over: searched as it is).
    if (opaquePixels < mask.total()) {
      opaque = mask;
      cv::cvtColor(tmplIn, tmpl, image.channels() == 1 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGRA2BGR);
      if (image.channels() == 4) image = bgra2bgr(image), imageConverted = true;
      tmplConverted = true;
    }
  }
  if (image.channels() != tmpl.channels()) {
    if (needConvert(image)) image = bgra2bgr(image), imageConverted = true;
    if (needConvert(tmpl)) tmpl = bgra2bgr(tmpl), tmplConverted = true;
  }
  if (debug_) {
    logLine("%s bigNeedConvert channel %d %d", name, imageConverted, imageIn.channels());
    logLine("%s tempNeedConvert channel %d %d", name, tmplConverted, tmplIn.channels());
  }
  cv::Mat searched = image;
  if (w > 0 && h > 0 && x >= 0 && y >= 0) {
    const cv::Rect region(x, y, std::min(image.cols, w), std::min(image.rows, h));
    if ((region & cv::Rect(0, 0, image.cols, image.rows)) != region) return std::nullopt;
    searched = image(region);
    if (debug_)
      logLine("%s CROP IMAGE x:%d y:%d width:%d height:%d", name, x, y, searched.cols,
              searched.rows);
    if (!fits(searched)) return std::nullopt;
  } else {
    x = 0;
    y = 0;
  }
  if (!opaque.empty()) {
    return internal::maskedSearch(searched, tmpl, opaque, method, weakThreshold, threshold,
                                  limit > 1 ? int(std::min(limit, kMaxResults)) : 1,
                                  options.verify ? options.scales : std::nullopt, best);
  }
  if (options.verify) {
    return internal::verifiedSearch(searched, tmpl, method, weakThreshold, threshold, maxLevel,
                                    limit > 1 ? limit : 1, options.scales, best);
  }
  std::vector<internal::VerifiedMatch> found;
  for (const auto& m :
       fastTemplateMatching(searched, tmpl, method, weakThreshold, threshold, maxLevel, limit)) {
    found.push_back({{m.x, m.y}, tmpl.size(), m.similarity, 1.0});
  }
  return found;
}

std::string OpenCvMatchMat::templateMatching(const cv::Mat& image, const cv::Mat& tmpl, int method,
                                             float weakThreshold, float threshold, int maxLevel,
                                             int limit, int x, int y, int w, int h,
                                             const MatchOptions& options) const {
  try {
    std::optional<internal::VerifiedMatch> best;
    const auto found = search("OpenCvMatch::templateMatching", image, tmpl, method, weakThreshold,
                              threshold, maxLevel, limit, x, y, w, h, options, &best);
    if (!found) return {};
    const auto written = [&](const internal::VerifiedMatch& m) {
      nlohmann::json match = {{"point", {{"x", m.at.x + x}, {"y", m.at.y + y}}},
                              {"similarity", double{m.similarity}}};
      if (options.scales) match["scale"] = m.scale;
      return match;
    };
    nlohmann::json out;  // null until a match is appended
    for (const auto& m : *found) {
      if (m.similarity > 0) out.push_back(written(m));
    }
    if (out.is_null() && options.best && best)
      return nlohmann::json{{"best", written(*best)}}.dump();
    return out.dump();
  } catch (const cv::Exception&) {
    logLine("templateMatching catch exception...");
    return {};
  }
}

std::string OpenCvMatchMat::findImage0(const cv::Mat& image, const cv::Mat& tmpl, int method,
                                       float weakThreshold, float threshold, int maxLevel,
                                       int limit, int x, int y, int w, int h,
                                       const MatchOptions& options) const {
  try {
    std::optional<internal::VerifiedMatch> best;
    const auto found = search("OpenCvMatchMat::findImage0", image, tmpl, method, weakThreshold,
                              threshold, maxLevel, limit, x, y, w, h, options, &best);
    if (!found) return {};
    const auto written = [&](const internal::VerifiedMatch& m) {
      const int left = m.at.x + x, top = m.at.y + y;
      nlohmann::json match = {{"bottom", top + m.size.height},
                              {"left", left},
                              {"right", left + m.size.width},
                              {"similarity", double{m.similarity}},
                              {"top", top}};
      if (options.scales) match["scale"] = m.scale;
      return match;
    };
    nlohmann::json out;
    for (const auto& m : *found) {
      if (m.similarity > 0) out.push_back(written(m));
    }
    if (out.is_null() && options.best && best)
      return nlohmann::json{{"best", written(*best)}}.dump();
    return out.dump();
  } catch (const cv::Exception&) {
    logLine("findImage0 catch exception...");
    return {};
  }
}

cv::Mat OpenCvMatchMat::grayImage(const cv::Mat& m) {
  if (m.empty() || m.depth() != CV_8U) return {};
  cv::Mat gray;
  switch (m.channels()) {
    case 1:
      return m.clone();
    case 3:
      cv::cvtColor(m, gray, cv::COLOR_BGR2GRAY);
      return gray;
    case 4:
      cv::cvtColor(m, gray, cv::COLOR_BGRA2GRAY);
      return gray;
    default:
      return {};
  }
}

cv::Mat OpenCvMatchMat::binaryzationEx(const cv::Mat& m, int diameter, int adaptiveMethod,
                                       int blockSize, int c, int thresholdType, int maxValue) {
  if (diameter > kMaxBilateralDiameter || blockSize > kMaxBlockSize) {
    logLine("binaryzationEx: diameter %d or blockSize %d beyond %d and %d refused", diameter,
            blockSize, kMaxBilateralDiameter, kMaxBlockSize);
    return {};
  }
  try {
    const cv::Mat gray = grayImage(m);
    if (gray.empty()) return {};
    cv::Mat smooth;
    cv::bilateralFilter(gray, smooth, diameter, 2.0 * diameter, diameter / 2,
                        cv::BORDER_REFLECT_101);
    cv::Mat out;
    cv::adaptiveThreshold(smooth, out, maxValue, adaptiveMethod, thresholdType, blockSize, c);
    return out;
  } catch (const cv::Exception&) {
    return {};
  }
}

}  // namespace vistrel::native
