// Base64 as screenshots, request arguments and the configuration resource carry it: any text
// either fails or decodes to bytes that encode back to the same text once its line breaks and
// blanks are taken out (but for the unused bits of its last character); any bytes encode to a text
// that decodes back to them.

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
    // The same text again, but for the unused low bits of the last character before the padding
    // (a decoder may ignore them; the encoder writes them as zero).
    const std::string again = base64Encode(*decoded);
    if (again.size() != plain.size()) __builtin_trap();
    const std::size_t last = plain.find_last_not_of('=');
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (i != last && again[i] != plain[i]) __builtin_trap();
    }
    if (base64Decode(again) != decoded) __builtin_trap();
  }
  const Bytes bytes(data, data + size);
  const auto back = base64Decode(base64Encode(bytes));
  if (!back || *back != bytes) __builtin_trap();
  return 0;
}
