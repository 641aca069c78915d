#include "vistrel/platform/JsonText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "vistrel/platform/Console.h"
#include "vistrel/platform/Text.h"

namespace vistrel::platform {
namespace {

using nlohmann::json;

bool validTree(const json& value) {
  switch (value.type()) {
    case json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        if (!validTree(member)) return false;
      }
      return true;
    case json::value_t::array:
      for (const auto& member : value) {
        if (!validTree(member)) return false;
      }
      return true;
    case json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case json::value_t::discarded:
    case json::value_t::binary:
      return false;
    default:
      return true;
  }
}

constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

std::optional<std::int64_t> integralNumber(const json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kTwoTo63 && d < kTwoTo63) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

std::string memberText(std::string_view key, const json& value) {
  if (!value.is_object()) return "null";
  const auto found = value.find(key);
  if (found == value.end() || found->is_null()) return "null";
  try {
    const json& v = *found;
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_string()) {
      auto s = v.get<std::string>();
      return s == "null" ? std::string() : s;
    }
    if (const auto integral = integralNumber(v)) return std::to_string(*integral);
    if (v.is_number()) return v.dump();
    return v.dump(2);
  } catch (const json::exception&) {
    return {};
  }
}

std::optional<std::int64_t> memberInteger(std::string_view key, std::string_view data) {
  const auto parsed = parseJsonTree(data);
  if (!parsed) return std::nullopt;
  const std::string t = memberText(key, *parsed);
  if (t.empty()) return std::nullopt;
  return parseDecimal(t);
}

std::string looseText(const std::optional<json>& value) {
  if (!value) return {};
  const json& v = *value;
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  if (v.is_number_integer()) {
    return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>())
                                  : std::to_string(v.get<std::int64_t>());
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::trunc(d) == d && std::fabs(d) < kTwoTo63) {
      return std::to_string(static_cast<std::int64_t>(d));
    }
    return looseText(d);
  }
  if (v.is_string()) return v.get<std::string>();
  try {
    return v.dump();
  } catch (const json::exception&) {
    return {};
  }
}

std::string looseText(double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

std::string looseText(bool value) { return value ? "true" : "false"; }

std::int64_t looseInteger(std::string_view t) {
  if (t.find('.') != std::string_view::npos) {
    const std::string text(t);
    char* end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(f)) return 0;
    const double truncated = std::trunc(double{f});
    // Out of the 64-bit range: unreadable, like any other text that is no number.
    if (truncated < -kTwoTo63 || truncated >= kTwoTo63) return 0;
    return static_cast<std::int64_t>(truncated);
  }
  return parseDecimal(t).value_or(0);
}

std::string compactJson(const json& value) {
  if (!(value.is_object() || value.is_array()) || !validTree(value)) return {};
  try {
    return value.dump();
  } catch (const json::exception&) {
    return {};
  }
}

std::optional<json> parseJsonObject(std::string_view data) {
  if (!jsonDepthAllowed(data, "convertJsonToDictAny")) return std::nullopt;
  try {
    json parsed = json::parse(data);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
  } catch (const json::exception& e) {
    logOut(std::string("convertJsonToDictAny: ") + e.what());
    return std::nullopt;
  }
}

std::optional<json> parseJsonTree(std::string_view text) {
  if (!jsonDepthAllowed(text, "JSON text")) return std::nullopt;
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return std::nullopt;
  return parsed;
}

}  // namespace vistrel::platform
