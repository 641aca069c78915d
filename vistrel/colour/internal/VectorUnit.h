#pragma once

// The vector unit the colour scans run on, chosen once at run time: the widest one the processor
// offers (AVX-512BW, AVX2), with SSE2 as the x86-64 baseline and plain code everywhere else.

#include <cstdint>
#include <string_view>

namespace vistrel::colour::internal {

enum class VectorUnit { portable, sse2, avx2, avx512bw };

/// "portable", "sse2", "avx2", "avx512bw".
std::string_view vectorUnitName(VectorUnit unit);
/// Whether this processor (and this build) can run `unit`.
bool vectorUnitAvailable(VectorUnit unit);
/// The unit new scans use: the widest available, unless chosen with useVectorUnit.
VectorUnit activeVectorUnit();
/// Makes scans started from now on use `unit` (tests and benchmarks compare the units); a unit
/// the processor lacks is refused. Answers whether it was taken.
bool useVectorUnit(VectorUnit unit);

/// Colour tests as the kernels read them: a pixel passes test t when every one of its three
/// low bytes is within tolerance[t] (per byte) of color[t]; the top byte's tolerance is 0xFF.
struct PackedTests {
  const std::uint32_t* color;
  const std::uint32_t* tolerance;
  int count;
};

/// Writes (n + 63) / 64 words: bit b of words[w] set when pixel p[64 w + b] passes any test.
/// Reads exactly p[0..n).
using PassMasks = void (*)(const std::uint32_t* p, int n, const PackedTests& tests,
                           std::uint64_t* words);
PassMasks passMasksFor(VectorUnit unit);

}  // namespace vistrel::colour::internal
