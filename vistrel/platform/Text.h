#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrel::platform {

/// A decimal integer: an optional "+" or "-" and digits only, within 64 bits; absent otherwise.
std::optional<std::int64_t> parseDecimal(std::string_view text);

/// The parts between every occurrence of `separator` (an empty text gives one empty part).
std::vector<std::string_view> splitText(std::string_view text, char separator);

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view bytes);

/// How deeply arrays and objects may nest in a JSON text from outside (a request, a parameter
/// text, a settings file). Deeper texts are refused before they are parsed: copying and writing
/// a parsed value recurse once per level.
inline constexpr std::size_t kMaxJsonDepth = 512;

/// The deepest nesting of arrays and objects in a JSON text, strings skipped; counting stops just
/// past `limit`.
std::size_t jsonDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

/// Whether the JSON text nests no deeper than kMaxJsonDepth; otherwise one line on standard error
/// names `what` and the text is to be refused.
bool jsonDepthAllowed(std::string_view text, std::string_view what);

}  // namespace vistrel::platform
