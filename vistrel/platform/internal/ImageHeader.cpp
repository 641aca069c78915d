#include "vistrel/platform/internal/ImageHeader.h"

#include <cctype>
#include <cstring>

namespace vistrel::platform::internal {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t big16(Bytes b, std::size_t at) { return std::uint32_t(b[at]) << 8 | b[at + 1]; }
std::uint32_t big32(Bytes b, std::size_t at) { return big16(b, at) << 16 | big16(b, at + 2); }
std::uint32_t little16(Bytes b, std::size_t at) { return std::uint32_t(b[at + 1]) << 8 | b[at]; }
std::uint32_t little32(Bytes b, std::size_t at) {
  return little16(b, at + 2) << 16 | little16(b, at);
}

bool startsWith(Bytes b, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

std::optional<PixelSize> jpeg(Bytes b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const std::uint32_t length = big16(b, at + 2);
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      return PixelSize{big16(b, at + 7), big16(b, at + 5)};
    }
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PixelSize> webp(Bytes b) {
  if (b.size() < 30) return std::nullopt;
  if (std::memcmp(b.data() + 12, "VP8X", 4) == 0) {
    const auto w =
        1 + (std::uint64_t(b[24]) | std::uint64_t(b[25]) << 8 | std::uint64_t(b[26]) << 16);
    const auto h =
        1 + (std::uint64_t(b[27]) | std::uint64_t(b[28]) << 8 | std::uint64_t(b[29]) << 16);
    return PixelSize{w, h};
  }
  if (std::memcmp(b.data() + 12, "VP8L", 4) == 0) {
    const std::uint32_t bits = little32(b, 21);
    return PixelSize{(bits & 0x3FFF) + 1u, ((bits >> 14) & 0x3FFF) + 1u};
  }
  if (std::memcmp(b.data() + 12, "VP8 ", 4) == 0) {
    return PixelSize{little16(b, 26) & 0x3FFF, little16(b, 28) & 0x3FFF};
  }
  return std::nullopt;
}

std::optional<PixelSize> tiff(Bytes b) {
  if (b.size() < 8) return std::nullopt;
  const bool little = b[0] == 'I';
  const auto u16 = [&](std::size_t at) { return little ? little16(b, at) : big16(b, at); };
  const auto u32 = [&](std::size_t at) { return little ? little32(b, at) : big32(b, at); };
  const std::size_t ifd = u32(4);
  if (ifd + 2 > b.size()) return std::nullopt;
  const std::uint32_t entries = u16(ifd);
  PixelSize size;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = ifd + 2 + std::size_t(i) * 12;
    if (at + 12 > b.size()) return std::nullopt;
    const std::uint32_t tag = u16(at), type = u16(at + 2);
    const std::uint64_t value = type == 3 ? u16(at + 8) : u32(at + 8);
    if (tag == 256) size.width = value;
    if (tag == 257) size.height = value;
  }
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::optional<PixelSize> anymap(Bytes b) {
  // "P1".."P7": then width and height as decimal numbers, with comments and blanks between.
  std::size_t at = 2;
  std::uint64_t numbers[2] = {};
  for (auto& number : numbers) {
    while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#') {
        while (at < b.size() && b[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    if (at >= b.size() || !std::isdigit(b[at])) return std::nullopt;
    while (at < b.size() && std::isdigit(b[at]) && number < (std::uint64_t{1} << 40)) {
      number = number * 10 + (b[at++] - '0');
    }
  }
  return PixelSize{numbers[0], numbers[1]};
}

}  // namespace

std::optional<PixelSize> declaredSize(std::span<const std::uint8_t> b) {
  if (startsWith(b, "\x89PNG\r\n\x1a\n")) {
    if (b.size() < 24) return std::nullopt;
    return PixelSize{big32(b, 16), big32(b, 20)};
  }
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8) return jpeg(b);
  if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a")) {
    if (b.size() < 10) return std::nullopt;
    return PixelSize{little16(b, 6), little16(b, 8)};
  }
  if (startsWith(b, "BM")) {
    if (b.size() < 26) return std::nullopt;
    const auto w = std::int32_t(little32(b, 18)), h = std::int32_t(little32(b, 22));
    return PixelSize{std::uint64_t(w < 0 ? -std::int64_t(w) : w),
                     std::uint64_t(h < 0 ? -std::int64_t(h) : h)};
  }
  if (startsWith(b, "RIFF") && b.size() >= 12 && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return webp(b);
  }
  if (startsWith(b, "II*") || startsWith(b, "MM")) return tiff(b);
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return anymap(b);
  return std::nullopt;
}

}  // namespace vistrel::platform::internal
