#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

// The JSON and text conversions every room of the engine shares: parameters arrive as JSON texts,
// results leave as JSON texts, and loose values (a number given as text, a boolean as a number)
// are read the one way the call surface documents.
namespace vistrel::platform {

/// A JSON number that is an integer within the signed 64-bit range (a real with no fraction
/// counts), or absent.
std::optional<std::int64_t> integralNumber(const nlohmann::json& value);

/// Member `key` of a parsed value as text: integral numbers as digits, booleans as "true" or
/// "false", strings as they are (the string "null" gives ""), other numbers in their shortest
/// form, objects and arrays pretty-printed; "null" for null, an absent key or a value that is not
/// an object; "" when it cannot be written.
std::string memberText(std::string_view key, const nlohmann::json& value);

/// Member `key` of the JSON text read as a decimal integer; absent when the text does not parse,
/// the member reads "null" or "", or is no decimal integer.
std::optional<std::int64_t> memberInteger(std::string_view key, std::string_view text);

/// Loose value to text: absent gives ""; integers (JSON booleans included, as 1 and 0) their
/// digits; reals "%f"; native booleans "true"/"false"; texts themselves.
std::string looseText(const std::optional<nlohmann::json>& value);
std::string looseText(double value);
std::string looseText(bool value);

/// Loose text to integer: a text with "." read as a real and truncated; otherwise a decimal
/// integer; anything unreadable (or out of the 64-bit range) gives 0.
std::int64_t looseInteger(std::string_view text);

/// Compact JSON of a valid JSON tree (an object or array whose numbers are finite); "" for
/// anything else.
std::string compactJson(const nlohmann::json& value);

/// Parses a JSON object text; a parse error writes one line to standard output; absent for a
/// failed parse or a top level that is not an object.
std::optional<nlohmann::json> parseJsonObject(std::string_view text);

/// Parses a JSON text whose top level is an object or an array; absent otherwise.
std::optional<nlohmann::json> parseJsonTree(std::string_view text);

}  // namespace vistrel::platform
