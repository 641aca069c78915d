// Base64 as screenshots, request arguments and the configuration resource carry it: any text
// either fails or decodes to bytes that encode back to the same text once its line breaks and
// blanks are taken out; any bytes encode to a text that decodes back to them.

#include <cstdint>
#include <string>
#include <string_view>

#include "vistrel/platform/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  using namespace vistrel::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = base64Decode(text)) {
    std::string plain;
    for (const char c : text) {
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') plain += c;
    }
    if (base64Encode(*decoded) != plain) __builtin_trap();
  }
  const Bytes bytes(data, data + size);
  const auto back = base64Decode(base64Encode(bytes));
  if (!back || *back != bytes) __builtin_trap();
  return 0;
}
