// Encoded images as they arrive from files, hosts and servers: the declared size read from the
// header before anything is decoded, the decoding itself with the EXIF orientation applied, and
// the encodings back (PNG, JPEG) of whatever decoded.

#include <cstdint>
#include <span>

#include "vistrel/platform/PlatformImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{1} << 20)) return -1;
  const auto image = vistrel::platform::PlatformImage::decode(std::span(data, size));
  if (!image) return 0;
  // Within the limits the header check promises.
  const auto& bitmap = *image->bitmap();
  if (bitmap.width < 1 || bitmap.height < 1 ||
      double(bitmap.width) * bitmap.height > double(std::uint64_t{1} << 26)) {
    __builtin_trap();
  }
  (void)image->pngData();
  (void)image->jpegData(0.5);
  return 0;
}
