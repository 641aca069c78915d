#include "vistrel/colour/internal/VectorUnit.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#define VISTREL_X86 1
#endif

namespace vistrel::colour::internal {
namespace {

bool passes(std::uint32_t pixel, std::uint32_t color, std::uint32_t tolerance) {
  for (int c = 0; c < 24; c += 8) {
    const int p = static_cast<int>((pixel >> c) & 0xFF), q = static_cast<int>((color >> c) & 0xFF);
    if ((p > q ? p - q : q - p) > static_cast<int>((tolerance >> c) & 0xFF)) return false;
  }
  return true;
}

std::uint64_t portableMask(const std::uint32_t* p, int n, const PackedTests& tests) {
  std::uint64_t mask = 0;
  for (int i = 0; i < n; ++i) {
    for (int t = 0; t < tests.count; ++t) {
      if (passes(p[i], tests.color[t], tests.tolerance[t])) {
        mask |= std::uint64_t{1} << i;
        break;
      }
    }
  }
  return mask;
}

void portableMasks(const std::uint32_t* p, int n, const PackedTests& tests, std::uint64_t* words) {
  for (int at = 0; at < n; at += 64) *words++ = portableMask(p + at, std::min(64, n - at), tests);
}

#if defined(VISTREL_X86)

// Each kernel tests whole vectors of pixels: the per-byte distance |pixel - colour| (two
// saturating subtractions), less the tolerance (saturating), is zero in all four bytes exactly
// when the pixel passes. Rows are read in blocks of four vectors, the rest one vector at a time,
// the last vector overlapping its neighbour so that nothing past p[n - 1] is read.

// Each kernel holds up to kHeld tests in vector registers, broadcast once per call; further
// tests are broadcast where used.
constexpr int kHeld = 4;

#define VISTREL_SSE2 __attribute__((always_inline)) inline

VISTREL_SSE2 __m128i sse2Test(__m128i v, __m128i c, __m128i tolerance) {
  const __m128i d = _mm_or_si128(_mm_subs_epu8(v, c), _mm_subs_epu8(c, v));
  return _mm_cmpeq_epi32(_mm_subs_epu8(d, tolerance), _mm_setzero_si128());
}

struct Sse2Held {
  __m128i color[kHeld];
  __m128i tolerance[kHeld];
  int count;
};

VISTREL_SSE2 __m128i sse2Passing(const std::uint32_t* at, const Sse2Held& held,
                                 const PackedTests& tests) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i any = sse2Test(v, held.color[0], held.tolerance[0]);
  for (int t = 1; t < held.count; ++t) {
    any = _mm_or_si128(any, sse2Test(v, held.color[t], held.tolerance[t]));
  }
  for (int t = kHeld; t < tests.count; ++t) {
    any = _mm_or_si128(any, sse2Test(v, _mm_set1_epi32(static_cast<int>(tests.color[t])),
                                     _mm_set1_epi32(static_cast<int>(tests.tolerance[t]))));
  }
  return any;
}

VISTREL_SSE2 std::uint64_t sse2Bits(__m128i m) {
  return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(m)));
}

VISTREL_SSE2 Sse2Held sse2Hold(const PackedTests& tests) {
  Sse2Held held;
  held.count = std::min(tests.count, kHeld);
  for (int t = 0; t < held.count; ++t) {
    held.color[t] = _mm_set1_epi32(static_cast<int>(tests.color[t]));
    held.tolerance[t] = _mm_set1_epi32(static_cast<int>(tests.tolerance[t]));
  }
  return held;
}

// One block of n <= 64 pixels, n >= 4.
VISTREL_SSE2 std::uint64_t sse2Block(const std::uint32_t* p, int n, const Sse2Held& held,
                                     const PackedTests& tests) {
  std::uint64_t mask = 0;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i m0 = sse2Passing(p + i, held, tests), m1 = sse2Passing(p + i + 4, held, tests),
                  m2 = sse2Passing(p + i + 8, held, tests),
                  m3 = sse2Passing(p + i + 12, held, tests);
    // Most blocks hold no candidate: one test for all four vectors.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) continue;
    mask |= (sse2Bits(m0) | sse2Bits(m1) << 4 | sse2Bits(m2) << 8 | sse2Bits(m3) << 12) << i;
  }
  while (i < n) {
    const int at = std::min(i, n - 4);
    mask |= sse2Bits(sse2Passing(p + at, held, tests)) << at;
    i = at + 4;
  }
  return mask;
}

std::uint64_t sse2Mask(const std::uint32_t* p, int n, const PackedTests& tests) {
  if (n < 4 || tests.count == 0) return portableMask(p, n, tests);
  return sse2Block(p, n, sse2Hold(tests), tests);
}

void sse2Masks(const std::uint32_t* p, int n, const PackedTests& tests, std::uint64_t* words) {
  if (tests.count == 0) return portableMasks(p, n, tests, words);
  const Sse2Held held = sse2Hold(tests);
  for (int at = 0; at < n; at += 64) {
    const int k = std::min(64, n - at);
    *words++ = k < 4 ? portableMask(p + at, k, tests) : sse2Block(p + at, k, held, tests);
  }
}

#define VISTREL_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define VISTREL_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

struct Avx2Held {
  __m256i color[kHeld];
  __m256i tolerance[kHeld];
  int count;
};

VISTREL_AVX2 __m256i avx2Test(__m256i v, __m256i c, __m256i tolerance) {
  const __m256i d = _mm256_or_si256(_mm256_subs_epu8(v, c), _mm256_subs_epu8(c, v));
  return _mm256_cmpeq_epi32(_mm256_subs_epu8(d, tolerance), _mm256_setzero_si256());
}

VISTREL_AVX2 __m256i avx2Passing(const std::uint32_t* at, const Avx2Held& held,
                                 const PackedTests& tests) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i any = avx2Test(v, held.color[0], held.tolerance[0]);
  for (int t = 1; t < held.count; ++t) {
    any = _mm256_or_si256(any, avx2Test(v, held.color[t], held.tolerance[t]));
  }
  for (int t = kHeld; t < tests.count; ++t) {
    any = _mm256_or_si256(any, avx2Test(v, _mm256_set1_epi32(static_cast<int>(tests.color[t])),
                                        _mm256_set1_epi32(static_cast<int>(tests.tolerance[t]))));
  }
  return any;
}

VISTREL_AVX2 std::uint64_t avx2Bits(__m256i m) {
  return static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
}

// One block of 8 <= n <= 64 pixels.
VISTREL_AVX2 std::uint64_t avx2Block(const std::uint32_t* p, int n, const Avx2Held& held,
                                     const PackedTests& tests) {
  std::uint64_t mask = 0;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i m0 = avx2Passing(p + i, held, tests), m1 = avx2Passing(p + i + 8, held, tests),
                  m2 = avx2Passing(p + i + 16, held, tests),
                  m3 = avx2Passing(p + i + 24, held, tests);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
    if (_mm256_testz_si256(any, any)) continue;
    mask |= (avx2Bits(m0) | avx2Bits(m1) << 8 | avx2Bits(m2) << 16 | avx2Bits(m3) << 24) << i;
  }
  while (i < n) {
    const int at = std::min(i, n - 8);
    mask |= avx2Bits(avx2Passing(p + at, held, tests)) << at;
    i = at + 8;
  }
  return mask;
}

__attribute__((target("avx2"))) void avx2Masks(const std::uint32_t* p, int n,
                                               const PackedTests& tests, std::uint64_t* words) {
  if (tests.count == 0) return portableMasks(p, n, tests, words);
  Avx2Held held;
  held.count = std::min(tests.count, kHeld);
  for (int t = 0; t < held.count; ++t) {
    held.color[t] = _mm256_set1_epi32(static_cast<int>(tests.color[t]));
    held.tolerance[t] = _mm256_set1_epi32(static_cast<int>(tests.tolerance[t]));
  }
  for (int at = 0; at < n; at += 64) {
    const int k = std::min(64, n - at);
    *words++ = k < 8 ? sse2Mask(p + at, k, tests) : avx2Block(p + at, k, held, tests);
  }
}

struct Avx512Held {
  __m512i color[kHeld];
  __m512i tolerance[kHeld];
  int count;
};

VISTREL_AVX512 __mmask16 avx512Test(__m512i v, __m512i c, __m512i tolerance) {
  const __m512i d = _mm512_or_si512(_mm512_subs_epu8(v, c), _mm512_subs_epu8(c, v));
  const __m512i over = _mm512_subs_epu8(d, tolerance);
  return _mm512_testn_epi32_mask(over, over);
}

// The last block's missing pixels are masked out of the load: nothing past p[n - 1] is read.
VISTREL_AVX512 std::uint64_t avx512Passing(const std::uint32_t* at, int left,
                                           const Avx512Held& held, const PackedTests& tests) {
  const __mmask16 inside = static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
  const __m512i v = _mm512_maskz_loadu_epi32(inside, at);
  __mmask16 any = avx512Test(v, held.color[0], held.tolerance[0]);
  for (int t = 1; t < held.count; ++t) {
    any = static_cast<__mmask16>(any | avx512Test(v, held.color[t], held.tolerance[t]));
  }
  for (int t = kHeld; t < tests.count; ++t) {
    any = static_cast<__mmask16>(
        any | avx512Test(v, _mm512_set1_epi32(static_cast<int>(tests.color[t])),
                         _mm512_set1_epi32(static_cast<int>(tests.tolerance[t]))));
  }
  return static_cast<std::uint64_t>(any & inside);
}

// One block of n <= 64 pixels.
VISTREL_AVX512 std::uint64_t avx512Block(const std::uint32_t* p, int n, const Avx512Held& held,
                                         const PackedTests& tests) {
  std::uint64_t mask = 0;
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    mask |= avx512Passing(p + i, 16, held, tests) |
            avx512Passing(p + i + 16, 16, held, tests) << 16 |
            avx512Passing(p + i + 32, 16, held, tests) << 32 |
            avx512Passing(p + i + 48, 16, held, tests) << 48;
  }
  for (; i < n; i += 16) mask |= avx512Passing(p + i, n - i, held, tests) << i;
  return mask;
}

__attribute__((target("avx512f,avx512bw"))) void avx512Masks(const std::uint32_t* p, int n,
                                                             const PackedTests& tests,
                                                             std::uint64_t* words) {
  if (tests.count == 0) return portableMasks(p, n, tests, words);
  Avx512Held held;
  held.count = std::min(tests.count, kHeld);
  for (int t = 0; t < held.count; ++t) {
    held.color[t] = _mm512_set1_epi32(static_cast<int>(tests.color[t]));
    held.tolerance[t] = _mm512_set1_epi32(static_cast<int>(tests.tolerance[t]));
  }
  for (int at = 0; at < n; at += 64)
    *words++ = avx512Block(p + at, std::min(64, n - at), held, tests);
}

#endif

VectorUnit widest() {
#if defined(VISTREL_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    return VectorUnit::avx512bw;
  }
  if (__builtin_cpu_supports("avx2")) return VectorUnit::avx2;
  return VectorUnit::sse2;
#else
  return VectorUnit::portable;
#endif
}

std::atomic<VectorUnit>& active() {
  static std::atomic<VectorUnit> unit{widest()};
  return unit;
}

}  // namespace

std::string_view vectorUnitName(VectorUnit unit) {
  switch (unit) {
    case VectorUnit::portable:
      return "portable";
    case VectorUnit::sse2:
      return "sse2";
    case VectorUnit::avx2:
      return "avx2";
    case VectorUnit::avx512bw:
      return "avx512bw";
  }
  return "portable";
}

bool vectorUnitAvailable(VectorUnit unit) {
  static const VectorUnit best = widest();
  return static_cast<int>(unit) <= static_cast<int>(best);
}

VectorUnit activeVectorUnit() { return active().load(std::memory_order_relaxed); }

bool useVectorUnit(VectorUnit unit) {
  if (!vectorUnitAvailable(unit)) return false;
  active().store(unit, std::memory_order_relaxed);
  return true;
}

PassMasks passMasksFor(VectorUnit unit) {
#if defined(VISTREL_X86)
  switch (unit) {
    case VectorUnit::avx512bw:
      return avx512Masks;
    case VectorUnit::avx2:
      return avx2Masks;
    case VectorUnit::sse2:
      return sse2Masks;
    case VectorUnit::portable:
      break;
  }
#else
  (void)unit;
#endif
  return portableMasks;
}

}  // namespace vistrel::colour::internal
