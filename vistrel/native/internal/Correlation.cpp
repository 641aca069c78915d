#include "vistrel/native/internal/Correlation.h"

#include <immintrin.h>

#include <cmath>

namespace vistrel::native::internal {

namespace {

// Largest template taken directly: the 32-bit sums of products stay far from overflowing.
constexpr int kMaxSide = 64;
constexpr int kMaxPixels = 2048;
// Template deviations are kept in 1/16 of a level.
constexpr double kDeviationScale = 16;
// Positions past a row's end that vector reads may touch.
constexpr int kPadding = 16;

// The template's deviations from its mean, rounded, as pairs of adjacent columns (the left one
// in the low half), padded to an even width.
struct QuantisedTemplate {
  int width = 0, height = 0, pairs = 0;
  std::vector<std::int32_t> packed;  // height x pairs
  double sum = 0, squares = 0;       // of the rounded deviations

  explicit QuantisedTemplate(const cv::Mat& t) : width(t.cols), height(t.rows) {
    pairs = (width + 1) / 2;
    const double mean = cv::mean(t)[0];
    packed.assign(std::size_t(height) * std::size_t(pairs), 0);
    for (int r = 0; r < height; ++r) {
      const std::uint8_t* row = t.ptr<std::uint8_t>(r);
      for (int j = 0; j < 2 * pairs; ++j) {
        const int q = j < width ? int(std::lround((row[j] - mean) * kDeviationScale)) : 0;
        sum += q;
        squares += double(q) * q;
        auto& slot = packed[std::size_t(r) * std::size_t(pairs) + std::size_t(j / 2)];
        const auto bits = std::uint32_t(std::uint16_t(std::int16_t(q)));
        slot = std::int32_t(std::uint32_t(slot) | (j % 2 ? bits << 16 : bits));
      }
    }
  }
};

// OpenCV's rule for a normalised score whose denominator is tiny or zero.
float normalised(double numerator, double denominator) {
  if (std::fabs(numerator) < denominator) return float(numerator / denominator);
  if (std::fabs(numerator) < denominator * 1.125) return numerator > 0 ? 1.f : -1.f;
  return 0.f;
}

// Sums of products for positions [0, count) of output row y, `lanes` positions per step.
using ProductRow = void (*)(const PairRows&, const QuantisedTemplate&, int y, int count,
                            std::int32_t* out);

void productRowSse2(const PairRows& image, const QuantisedTemplate& t, int y, int count,
                    std::int32_t* out) {
  for (int x = 0; x < count; x += 4) {
    __m128i acc = _mm_setzero_si128();
    for (int r = 0; r < t.height; ++r) {
      const std::int16_t* row = image.row(y + r) + 2 * x;
      const std::int32_t* q = t.packed.data() + std::size_t(r) * std::size_t(t.pairs);
      for (int k = 0; k < t.pairs; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * k));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_set1_epi32(q[k])));
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), acc);
  }
}

[[gnu::target("avx2")]] void productRowAvx2(const PairRows& image, const QuantisedTemplate& t,
                                            int y, int count, std::int32_t* out) {
  for (int x = 0; x < count; x += 8) {
    __m256i acc = _mm256_setzero_si256();
    for (int r = 0; r < t.height; ++r) {
      const std::int16_t* row = image.row(y + r) + 2 * x;
      const std::int32_t* q = t.packed.data() + std::size_t(r) * std::size_t(t.pairs);
      for (int k = 0; k < t.pairs; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * k));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, _mm256_set1_epi32(q[k])));
      }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), acc);
  }
}

}  // namespace

bool wideCorrelationAvailable() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

namespace {

ProductRow productRow(bool wide) {
  return wide && wideCorrelationAvailable() ? productRowAvx2 : productRowSse2;
}

}  // namespace

namespace {

// What every position of a map shares: the pixel count, the template's (rounded) sum and the
// square root of its spread scaled by the pixel count, and its width.
struct RowConstants {
  double pixels, tmplSum, tmplDeviation;
  int width;
};

// The scores of one row of positions from its sums of products and the running sums of its
// column sums (window x spans running[x] .. running[x + width]).
using RowScores = void (*)(const RowConstants&, const std::int32_t* product, const double* running,
                           const double* runningSquares, int count, float* out);

void rowScoresPlain(const RowConstants& k, const std::int32_t* product, const double* running,
                    const double* runningSquares, int count, float* out) {
  for (int x = 0; x < count; ++x) {
    const double sum = running[x + k.width] - running[x];
    const double squares = runningSquares[x + k.width] - runningSquares[x];
    const double spread = std::max(0.0, k.pixels * squares - sum * sum);
    const double numerator = k.pixels * product[x] - k.tmplSum * sum;
    out[x] = normalised(numerator, std::sqrt(spread) * k.tmplDeviation);
  }
}

// Four positions a step; OpenCV's rule for a denominator tiny or zero kept: within it the
// quotient, a little past it ±1, beyond that 0.
[[gnu::target("avx2")]] void rowScoresAvx2(const RowConstants& k, const std::int32_t* product,
                                           const double* running, const double* runningSquares,
                                           int count, float* out) {
  const __m256d pixels = _mm256_set1_pd(k.pixels), tmplSum = _mm256_set1_pd(k.tmplSum),
                deviation = _mm256_set1_pd(k.tmplDeviation), zero = _mm256_setzero_pd();
  const __m128 one = _mm_set1_ps(1.f), past = _mm_set1_ps(1.125f), signBit = _mm_set1_ps(-0.f);
  int x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m256d sum = _mm256_sub_pd(_mm256_loadu_pd(running + x + k.width), _mm256_loadu_pd(running + x));
    const __m256d squares = _mm256_sub_pd(_mm256_loadu_pd(runningSquares + x + k.width),
                                          _mm256_loadu_pd(runningSquares + x));
    const __m256d spread =
        _mm256_max_pd(zero, _mm256_sub_pd(_mm256_mul_pd(pixels, squares), _mm256_mul_pd(sum, sum)));
    const __m256d products =
        _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(product + x)));
    const __m128 num = _mm256_cvtpd_ps(
        _mm256_sub_pd(_mm256_mul_pd(pixels, products), _mm256_mul_pd(tmplSum, sum)));
    const __m128 den = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sqrt_pd(spread), deviation));
    const __m128 magnitude = _mm_andnot_ps(signBit, num), sign = _mm_and_ps(signBit, num);
    const __m128 within = _mm_cmplt_ps(magnitude, den);
    const __m128 near = _mm_cmplt_ps(magnitude, _mm_mul_ps(den, past));
    const __m128 quotient = _mm_div_ps(num, _mm_max_ps(den, _mm_set1_ps(1e-30f)));
    const __m128 clipped = _mm_and_ps(near, _mm_or_ps(one, sign));
    _mm_storeu_ps(out + x, _mm_or_ps(_mm_and_ps(within, quotient), _mm_andnot_ps(within, clipped)));
  }
  rowScoresPlain(k, product + x, running + x, runningSquares + x, count - x, out + x);
}

RowScores rowScores(bool wide) {
  return wide && wideCorrelationAvailable() ? rowScoresAvx2 : rowScoresPlain;
}

}  // namespace

PairRows::PairRows(const cv::Mat& gray) : gray_(gray), stride_(2 * (gray.cols + kPadding)) {
  pairs_.assign(std::size_t(gray.rows) * std::size_t(stride_), 0);
  for (int y = 0; y < gray.rows; ++y) {
    const std::uint8_t* in = gray.ptr<std::uint8_t>(y);
    std::int16_t* out = pairs_.data() + std::size_t(y) * std::size_t(stride_);
    for (int x = 0; x < gray.cols; ++x) {
      out[2 * x] = in[x];
      out[2 * x + 1] = x + 1 < gray.cols ? in[x + 1] : 0;
    }
  }
}

bool directCorrelationFits(cv::Size tmpl) {
  return tmpl.width <= kMaxSide && tmpl.height <= kMaxSide && tmpl.area() <= kMaxPixels;
}

cv::Mat correlationMap(const PairRows& image, const cv::Mat& tmpl, bool wide) {
  const cv::Mat& gray = image.gray();
  const QuantisedTemplate t(tmpl);
  const int outW = gray.cols - t.width + 1, outH = gray.rows - t.height + 1;
  cv::Mat map(outH, outW, CV_32F);
  const double n = double(t.width) * t.height;
  const double tmplSpread = t.squares - t.sum * t.sum / n;
  // A flat template correlates with nothing: cv::matchTemplate answers 1 everywhere for it.
  if (!(tmplSpread > 0)) {
    map.setTo(1.f);
    return map;
  }
  const ProductRow products = productRow(wide);

  // Column sums of the window's rows, moved down one row at a time.
  std::vector<std::int32_t> columnSum(std::size_t(gray.cols), 0),
      columnSquares(std::size_t(gray.cols), 0);
  for (int r = 0; r < t.height; ++r) {
    const std::uint8_t* row = gray.ptr<std::uint8_t>(r);
    for (int x = 0; x < gray.cols; ++x) {
      columnSum[std::size_t(x)] += row[x];
      columnSquares[std::size_t(x)] += row[x] * row[x];
    }
  }
  // Per position, scaled by the pixel count (exact in doubles: every term stays below 2^53): the
  // numerator and the window's spread, the window's sums from running sums along the row.
  const RowScores scores = rowScores(wide);
  const RowConstants k{double(t.width) * t.height, std::round(t.sum),
                       std::sqrt(double(t.width) * t.height * t.squares - t.sum * t.sum), t.width};
  std::vector<std::int32_t> product(std::size_t(outW) + kPadding);
  std::vector<double> running(std::size_t(gray.cols) + 1), runningSquares(std::size_t(gray.cols) + 1);
  for (int y = 0; y < outH; ++y) {
    if (y > 0) {
      const std::uint8_t* gone = gray.ptr<std::uint8_t>(y - 1);
      const std::uint8_t* added = gray.ptr<std::uint8_t>(y + t.height - 1);
      for (int x = 0; x < gray.cols; ++x) {
        columnSum[std::size_t(x)] += added[x] - gone[x];
        columnSquares[std::size_t(x)] += added[x] * added[x] - gone[x] * gone[x];
      }
    }
    for (int x = 0; x < gray.cols; ++x) {
      running[std::size_t(x) + 1] = running[std::size_t(x)] + columnSum[std::size_t(x)];
      runningSquares[std::size_t(x) + 1] =
          runningSquares[std::size_t(x)] + columnSquares[std::size_t(x)];
    }
    products(image, t, y, outW, product.data());
    scores(k, product.data(), running.data(), runningSquares.data(), outW, map.ptr<float>(y));
  }
  return map;
}

}  // namespace vistrel::native::internal
