#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vistrel::platform::internal {

struct PixelSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

/// The pixel size an encoded image declares in its header (PNG, JPEG, GIF, BMP, WebP, TIFF, the
/// portable any-map formats), read without decoding; absent when the format is not one of these
/// or the header is cut short.
std::optional<PixelSize> declaredSize(std::span<const std::uint8_t> bytes);

}  // namespace vistrel::platform::internal
