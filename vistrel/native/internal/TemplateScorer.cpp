#include "vistrel/native/internal/TemplateScorer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace vistrel::native::internal {

namespace {

__extension__ typedef __int128 Wide;

// The sums one window needs: template times window, window squared, and the window's sum per
// channel.
struct WindowSums {
  std::int64_t product = 0;
  std::int64_t squares = 0;
  std::int64_t sum[4] = {};
};

std::int64_t lanes(__m128i v) {
  alignas(16) std::int32_t l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
  return std::int64_t{l[0]} + l[1] + l[2] + l[3];
}

// 16-bit channel masks of three interleaved channels: lane[phase][c] has a 1 in lane j where
// byte j of a 16-byte step whose first byte is of channel `phase` belongs to channel c.
struct Masks {
  alignas(16) std::int16_t lane[3][3][16];
  Masks() {
    for (int phase = 0; phase < 3; ++phase) {
      for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 16; ++j) lane[phase][c][j] = (phase + j) % 3 == c ? 1 : 0;
      }
    }
  }
};
const Masks kMasks;

// Adds one row of n bytes (template row t against window row p) to the sums, 16 bytes at a time.
// Rows are at most a few thousand bytes, far below what would overflow the 32-bit lanes.
void addRow(const std::uint8_t* t, const std::uint8_t* p, int n, int channels, WindowSums& out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i product = zero, squares = zero, total = zero, c0 = zero, c1 = zero;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i vp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i pLow = _mm_unpacklo_epi8(vp, zero), pHigh = _mm_unpackhi_epi8(vp, zero);
    product = _mm_add_epi32(product, _mm_madd_epi16(_mm_unpacklo_epi8(vt, zero), pLow));
    product = _mm_add_epi32(product, _mm_madd_epi16(_mm_unpackhi_epi8(vt, zero), pHigh));
    squares = _mm_add_epi32(squares, _mm_madd_epi16(pLow, pLow));
    squares = _mm_add_epi32(squares, _mm_madd_epi16(pHigh, pHigh));
    total = _mm_add_epi64(total, _mm_sad_epu8(vp, zero));
    if (channels == 3) {
      const auto& m = kMasks.lane[(i / 16) % 3];  // a 16-byte step moves the phase by one
      const auto mask = [&](int c, int half) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(m[c] + 8 * half));
      };
      c0 = _mm_add_epi32(c0, _mm_madd_epi16(pLow, mask(0, 0)));
      c0 = _mm_add_epi32(c0, _mm_madd_epi16(pHigh, mask(0, 1)));
      c1 = _mm_add_epi32(c1, _mm_madd_epi16(pLow, mask(1, 0)));
      c1 = _mm_add_epi32(c1, _mm_madd_epi16(pHigh, mask(1, 1)));
    }
  }
  out.product += lanes(product);
  out.squares += lanes(squares);
  alignas(16) std::int64_t sad[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(sad), total);
  std::int64_t rowSum[4] = {};
  if (channels == 3) {
    rowSum[0] = lanes(c0);
    rowSum[1] = lanes(c1);
    rowSum[2] = sad[0] + sad[1] - rowSum[0] - rowSum[1];
  } else if (channels == 1) {
    rowSum[0] = sad[0] + sad[1];
  } else {
    // Four channels (or two): the 16-byte steps keep their phase; add the channels up plainly.
    for (int j = 0; j < i; ++j) rowSum[j % channels] += p[j];
  }
  for (; i < n; ++i) {
    out.product += t[i] * p[i];
    out.squares += p[i] * p[i];
    rowSum[i % channels] += p[i];
  }
  for (int c = 0; c < channels; ++c) out.sum[c] += rowSum[c];
}

// The same, 32 bytes at a time. Within each 128-bit half the low unpack takes bytes 0..7 of the
// half and the high one bytes 8..15: the channel masks follow that layout.
struct WideMasks {
  alignas(32) std::int16_t low[3][3][16];
  alignas(32) std::int16_t high[3][3][16];
  WideMasks() {
    for (int phase = 0; phase < 3; ++phase) {
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 16; ++k) {
          const int lowByte = k < 8 ? k : k + 8, highByte = k < 8 ? k + 8 : k + 16;
          low[phase][c][k] = (phase + lowByte) % 3 == c ? 1 : 0;
          high[phase][c][k] = (phase + highByte) % 3 == c ? 1 : 0;
        }
      }
    }
  }
};
const WideMasks kWideMasks;

[[gnu::target("avx2")]] std::int64_t lanesWide(__m256i v) {
  return lanes(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

[[gnu::target("avx2")]] void addRowAvx2(const std::uint8_t* t, const std::uint8_t* p, int n,
                                        int channels, WindowSums& out) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i product = zero, squares = zero, total = zero, c0 = zero, c1 = zero;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    const __m256i vp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i pLow = _mm256_unpacklo_epi8(vp, zero), pHigh = _mm256_unpackhi_epi8(vp, zero);
    product = _mm256_add_epi32(product, _mm256_madd_epi16(_mm256_unpacklo_epi8(vt, zero), pLow));
    product = _mm256_add_epi32(product, _mm256_madd_epi16(_mm256_unpackhi_epi8(vt, zero), pHigh));
    squares = _mm256_add_epi32(squares, _mm256_madd_epi16(pLow, pLow));
    squares = _mm256_add_epi32(squares, _mm256_madd_epi16(pHigh, pHigh));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(vp, zero));
    if (channels == 3) {
      const auto& low = kWideMasks.low[i % 3];
      const auto& high = kWideMasks.high[i % 3];
      const __m256i low0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(low[0]));
      const __m256i low1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(low[1]));
      const __m256i high0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(high[0]));
      const __m256i high1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(high[1]));
      c0 = _mm256_add_epi32(c0, _mm256_madd_epi16(pLow, low0));
      c0 = _mm256_add_epi32(c0, _mm256_madd_epi16(pHigh, high0));
      c1 = _mm256_add_epi32(c1, _mm256_madd_epi16(pLow, low1));
      c1 = _mm256_add_epi32(c1, _mm256_madd_epi16(pHigh, high1));
    }
  }
  out.product += lanesWide(product);
  out.squares += lanesWide(squares);
  alignas(32) std::int64_t sad[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sad), total);
  std::int64_t rowSum[4] = {};
  const std::int64_t all = sad[0] + sad[1] + sad[2] + sad[3];
  if (channels == 3) {
    rowSum[0] = lanesWide(c0);
    rowSum[1] = lanesWide(c1);
    rowSum[2] = all - rowSum[0] - rowSum[1];
  } else if (channels == 1) {
    rowSum[0] = all;
  } else {
    for (int j = 0; j < i; ++j) rowSum[j % channels] += p[j];
  }
  for (; i < n; ++i) {
    out.product += t[i] * p[i];
    out.squares += p[i] * p[i];
    rowSum[i % channels] += p[i];
  }
  for (int c = 0; c < channels; ++c) out.sum[c] += rowSum[c];
}

using AddRow = void (*)(const std::uint8_t*, const std::uint8_t*, int, int, WindowSums&);
const AddRow kAddRow = __builtin_cpu_supports("avx2") ? addRowAvx2 : addRow;

// OpenCV's rule for a normalised score whose denominator is tiny or zero.
double normalised(double numerator, double denominator, bool squaredDifference) {
  if (std::fabs(numerator) < denominator) return numerator / denominator;
  if (std::fabs(numerator) < denominator * 1.125) return numerator > 0 ? 1 : -1;
  return squaredDifference ? 1 : 0;
}

}  // namespace

TemplateScorer::TemplateScorer(const cv::Mat& tmpl, int method)
    : tmpl_(tmpl.isContinuous() ? tmpl : tmpl.clone()),
      method_(method),
      channels_(tmpl.channels()),
      pixels_(std::int64_t{tmpl.rows} * tmpl.cols) {
  const auto* p = tmpl_.ptr<std::uint8_t>();
  const auto n = std::size_t(pixels_), step = std::size_t(channels_);
  for (std::size_t c = 0; c < step; ++c) {
    std::int64_t sum = 0;
    for (std::size_t i = c; i < n * step; i += step) sum += p[i];
    sum_[c] = sum;
  }
  for (std::size_t i = 0; i < n * step; ++i) squares_ += p[i] * p[i];
  Wide spread = Wide{pixels_} * squares_;
  for (int c = 0; c < channels_; ++c) spread -= Wide{sum_[c]} * sum_[c];
  flat_ = spread == 0;
}

int TemplateScorer::mapMethod() const {
  if (method_ <= cv::TM_SQDIFF_NORMED || (flat_ && method_ >= cv::TM_CCOEFF)) {
    return cv::TM_SQDIFF_NORMED;
  }
  return method_;
}

void TemplateScorer::toScores(cv::Mat& map) const {
  if (mapMethod() == cv::TM_SQDIFF_NORMED) map = 1.0 - map;
}

float TemplateScorer::scoreAt(const cv::Mat& image, cv::Point at) const {
  const int rowBytes = tmpl_.cols * channels_;
  WindowSums w;
  for (int r = 0; r < tmpl_.rows; ++r) {
    kAddRow(tmpl_.ptr<std::uint8_t>(r), image.ptr<std::uint8_t>(at.y + r) + at.x * channels_,
            rowBytes, channels_, w);
  }
  const std::int64_t product = w.product, windowSquares = w.squares;
  const std::int64_t* windowSum = w.sum;
  const int method = mapMethod();
  if (method == cv::TM_SQDIFF_NORMED) {
    const double difference = double(windowSquares) - 2.0 * double(product) + double(squares_);
    if (difference == 0) return 1;
    const double scale = std::sqrt(double(windowSquares) * double(squares_));
    return static_cast<float>(1.0 - normalised(difference, scale, true));
  }
  if (method == cv::TM_CCORR) return static_cast<float>(product);
  if (method == cv::TM_CCORR_NORMED) {
    return static_cast<float>(
        normalised(double(product), std::sqrt(double(windowSquares) * double(squares_)), false));
  }
  // Correlation coefficient, all channels' deviations from their own means together; kept in
  // exact integers scaled by the pixel count until the last step.
  Wide numerator = Wide{pixels_} * product;
  Wide windowSpread = Wide{pixels_} * windowSquares;
  Wide tmplSpread = Wide{pixels_} * squares_;
  for (int c = 0; c < channels_; ++c) {
    numerator -= Wide{sum_[c]} * windowSum[c];
    windowSpread -= Wide{windowSum[c]} * windowSum[c];
    tmplSpread -= Wide{sum_[c]} * sum_[c];
  }
  if (method == cv::TM_CCOEFF) return static_cast<float>(double(numerator) / double(pixels_));
  const double denominator = std::sqrt(double(windowSpread)) * std::sqrt(double(tmplSpread));
  return static_cast<float>(normalised(double(numerator), denominator, false));
}

std::optional<Scored> TemplateScorer::best(const cv::Mat& image, cv::Rect positions) const {
  positions &= cv::Rect(0, 0, image.cols - tmpl_.cols + 1, image.rows - tmpl_.rows + 1);
  if (positions.empty()) return std::nullopt;
  std::optional<Scored> best;
  for (int y = positions.y; y < positions.br().y; ++y) {
    for (int x = positions.x; x < positions.br().x; ++x) {
      const float score = scoreAt(image, {x, y});
      if (!best || score > best->score) best = Scored{{x, y}, score};
    }
  }
  return best;
}

}  // namespace vistrel::native::internal
