#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vistrel/platform/PlatformImage.h"

namespace vistrel::platform {

/// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(const Bytes& bytes);

/// Decodes standard Base64 (OpenSSL): line breaks and blanks are skipped; absent for any other
/// character, for text after the padding and for an incomplete last group ("A", "QUI").
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace vistrel::platform
