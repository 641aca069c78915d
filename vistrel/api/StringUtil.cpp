#include "vistrel/api/StringUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "vistrel/platform/Console.h"
#include "vistrel/platform/JsonText.h"
#include "vistrel/platform/Text.h"

namespace vistrel::api {
namespace {

using nlohmann::json;

std::string_view typeName(const json& value) { return value.type_name(); }

// Reads the fields of one record from a JSON object, keeping the first type error.
class FieldReader {
 public:
  explicit FieldReader(const json& object) : object_(object) {}

  void text(const char* key, std::optional<std::string>& field) {
    if (const json* v = present(key)) {
      if (v->is_string()) {
        field = v->get<std::string>();
      } else {
        fail(key, "a string", *v);
      }
    }
  }

  void integer(const char* key, std::optional<std::int64_t>& field) {
    if (const json* v = present(key)) {
      if (v->is_number()) field = platform::integralNumber(*v);
      if (!field) fail(key, "an integer", *v);
    }
  }

  void real(const char* key, std::optional<float>& field) {
    if (const json* v = present(key)) {
      if (v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d) && std::fabs(d) <= double{std::numeric_limits<float>::max()}) {
          field = static_cast<float>(d);
          return;
        }
        fail(key, "a number that fits a single-precision real", *v);
        return;
      }
      fail(key, "a number", *v);
    }
  }

  void boolean(const char* key, std::optional<bool>& field) {
    if (const json* v = present(key)) {
      if (v->is_boolean()) {
        field = v->get<bool>();
      } else {
        fail(key, "a boolean", *v);
      }
    }
  }

  void reals(const char* key, std::optional<std::vector<double>>& field) {
    if (const json* v = present(key)) {
      if (!v->is_array()) return fail(key, "an array of numbers", *v);
      std::vector<double> values;
      for (const auto& element : *v) {
        if (!element.is_number()) return fail(key, "an array of numbers", *v);
        values.push_back(element.get<double>());
      }
      field = std::move(values);
    }
  }

  const std::string& error() const { return error_; }

 private:
  const json* present(const char* key) {
    if (!error_.empty()) return nullptr;
    const auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
  }

  void fail(const char* key, std::string_view expected, const json& found) {
    if (error_.empty()) {
      error_ = "key \"" + std::string(key) + "\" expected " + std::string(expected) + ", found " +
               std::string(typeName(found));
    }
  }

  const json& object_;
  std::string error_;
};

void readFields(FieldReader& r, ImageColorSelector& s) {
  r.text("imageId", s.imageId);
  r.text("firstColor", s.firstColor);
  r.text("colorPoints", s.colorPoints);
  r.real("threshold", s.threshold);
  r.integer("x", s.x);
  r.integer("y", s.y);
  r.integer("w", s.w);
  r.integer("h", s.h);
  r.integer("limit", s.limit);
  r.integer("orz", s.orz);
  r.text("degree", s.degree);
  r.integer("allNotEquals", s.allNotEquals);
}

void readFields(FieldReader& r, FindImageByColorSelector& s) {
  r.text("imageId", s.imageId);
  r.text("templateId", s.templateId);
  r.real("threshold", s.threshold);
  r.integer("x", s.x);
  r.integer("y", s.y);
  r.integer("w", s.w);
  r.integer("h", s.h);
  r.integer("limit", s.limit);
  r.text("extra", s.extra);
}

void readFields(FieldReader& r, FindImageByColorSelectorExtra& s) {
  r.text("firstColorThreshold", s.firstColorThreshold);
  r.text("firstColorOffset", s.firstColorOffset);
  r.text("otherColorThreshold", s.otherColorThreshold);
  r.text("otherColorOffset", s.otherColorOffset);
  r.text("cmpColorSucThreshold", s.cmpColorSucThreshold);
  r.text("startX", s.startX);
  r.text("startY", s.startY);
}

void readFields(FieldReader& r, OcrSelector& s) {
  r.text("imageId", s.imageId);
  r.text("extra", s.extra);
  r.text("type", s.type);
}

void readFields(FieldReader& r, OpencvMatchParam& s) {
  r.text("imageId", s.imageId);
  r.text("templateId", s.templateId);
  r.real("weakThreshold", s.weakThreshold);
  r.real("threshold", s.threshold);
  r.integer("x", s.x);
  r.integer("y", s.y);
  r.integer("w", s.w);
  r.integer("h", s.h);
  r.integer("limit", s.limit);
  r.integer("maxLevel", s.maxLevel);
  r.integer("method", s.method);
  r.boolean("verify", s.verify);
  r.reals("scales", s.scales);
  r.reals("from", s.from);
  r.boolean("best", s.best);
}

template <typename Record>
constexpr std::string_view recordName();
template <>
constexpr std::string_view recordName<ImageColorSelector>() {
  return "ImageColorSelector";
}
template <>
constexpr std::string_view recordName<FindImageByColorSelector>() {
  return "FindImageByColorSelector";
}
template <>
constexpr std::string_view recordName<FindImageByColorSelectorExtra>() {
  return "FindImageByColorSelectorExtra";
}
template <>
constexpr std::string_view recordName<OcrSelector>() {
  return "OcrSelector";
}
template <>
constexpr std::string_view recordName<OpencvMatchParam>() {
  return "OpencvMatchParam";
}

void appendMember(std::string& out, bool& first, const char* name,
                  const std::optional<std::int64_t>& v) {
  if (!v) return;
  if (!first) out.push_back(',');
  first = false;
  out += '"';
  out += name;
  out += "\":";
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *v);
  out.append(digits, end);
}

}  // namespace

template <typename Record>
std::optional<Record> StringUtil::jsonDecode(std::string_view text) {
  std::string error;
  if (!platform::jsonDepthAllowed(text, recordName<Record>())) return std::nullopt;
  try {
    const json parsed = json::parse(text);
    if (!parsed.is_object()) {
      error = "expected a JSON object, found " + std::string(typeName(parsed));
    } else {
      Record record;
      FieldReader reader(parsed);
      readFields(reader, record);
      if (reader.error().empty()) return record;
      error = reader.error();
    }
  } catch (const json::exception& e) {
    error = e.what();
  }
  platform::logOut("jsonDecode " + std::string(recordName<Record>()) + " failed: " + error);
  return std::nullopt;
}

template std::optional<ImageColorSelector> StringUtil::jsonDecode(std::string_view);
template std::optional<FindImageByColorSelector> StringUtil::jsonDecode(std::string_view);
template std::optional<FindImageByColorSelectorExtra> StringUtil::jsonDecode(std::string_view);
template std::optional<OcrSelector> StringUtil::jsonDecode(std::string_view);
template std::optional<OpencvMatchParam> StringUtil::jsonDecode(std::string_view);

std::string StringUtil::jsonEncodeString(const FindPoint& point) {
  std::string out = "{";
  bool first = true;
  appendMember(out, first, "x", point.x);
  appendMember(out, first, "y", point.y);
  appendMember(out, first, "index", point.index);
  out += '}';
  return out;
}

std::string StringUtil::jsonEncodeString(const std::vector<FindPoint>& points) {
  std::string out = "[";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) out += ',';
    out += jsonEncodeString(points[i]);
  }
  out += ']';
  return out;
}

std::string StringUtil::getJSONStringData(std::string_view key, const json& value) {
  return platform::memberText(key, value);
}

std::optional<std::int64_t> StringUtil::getJSONStringDataByInt(std::string_view key,
                                                               std::string_view data) {
  return platform::memberInteger(key, data);
}

std::string StringUtil::anyToString(const std::optional<json>& value) {
  return platform::looseText(value);
}

std::string StringUtil::anyToString(float value) { return platform::looseText(double(value)); }

std::string StringUtil::anyToString(double value) { return platform::looseText(value); }

std::string StringUtil::anyToString(bool value) { return platform::looseText(value); }

std::int64_t StringUtil::anyToInt(const std::optional<json>& value) {
  return platform::looseInteger(platform::looseText(value));
}

std::int64_t StringUtil::textToInt(std::string_view t) { return platform::looseInteger(t); }

std::string StringUtil::convertToJsonString(const json& value) {
  return platform::compactJson(value);
}

std::optional<json> StringUtil::convertJsonToDictAny(std::string_view data) {
  return platform::parseJsonObject(data);
}

std::optional<json> StringUtil::parse(std::string_view text) {
  return platform::parseJsonTree(text);
}

}  // namespace vistrel::api
