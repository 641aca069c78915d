#define PCRE2_CODE_UNIT_WIDTH 8
#include "vistrel/script/Target.h"

#include <pcre2.h>

#include <cctype>
#include <cmath>
#include <pugixml.hpp>

#include "vistrel/image/ImageManager.h"
#include "vistrel/node/NodeRecords.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/Files.h"
#include "vistrel/platform/PlatformImage.h"

namespace vistrel::script {

using nlohmann::json;

namespace {

[[noreturn]] void refuse(const std::string& what) { throw TargetError(what); }

std::string shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

double threshold(const json& target, const char* kind) {
  if (!target.contains("threshold")) return 0.9;
  const json& t = target["threshold"];
  if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0 ||
      t.get<double>() > 1) {
    refuse(std::string(kind) + ": the threshold " + shown(t) + " is no number from 0 to 1");
  }
  return t.get<double>();
}

std::optional<Region> region(const json& target, const char* kind) {
  if (!target.contains("region") || target["region"].is_null()) return std::nullopt;
  const json& r = target["region"];
  const bool four = r.is_array() && r.size() == 4 &&
                    std::all_of(r.begin(), r.end(), [](const json& v) {
                      return v.is_number() && std::isfinite(v.get<double>()) &&
                             std::fabs(v.get<double>()) < 1e6;
                    });
  if (!four || r[2].get<double>() <= 0 || r[3].get<double>() <= 0 || r[0].get<double>() < 0 ||
      r[1].get<double>() < 0) {
    refuse(std::string(kind) + ": the region " + shown(r) +
           " is no [x, y, width, height] of positive size inside the screen");
  }
  return Region{int(std::lround(r[0].get<double>())), int(std::lround(r[1].get<double>())),
                int(std::lround(r[2].get<double>())), int(std::lround(r[3].get<double>()))};
}

void onlyMembers(const json& target, const char* kind, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : target.items()) {
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
      refuse(std::string(kind) + " target: unknown member \"" + key + "\"");
    }
  }
}

// Six hexadecimal digits after an optional "#" or "0x".
bool hexColour(std::string_view c) {
  if (c.starts_with('#')) {
    c.remove_prefix(1);
  } else if (c.starts_with("0x") || c.starts_with("0X")) {
    c.remove_prefix(2);
  }
  return c.size() == 6 &&
         std::all_of(c.begin(), c.end(), [](char ch) { return std::isxdigit(int(ch)) != 0; });
}

std::optional<std::string> colourPairProblem(std::string_view pair) {
  const auto dash = pair.find('-');
  const std::string_view colour = pair.substr(0, dash);
  if (!hexColour(colour)) {
    return "\"" + std::string(colour) + "\" is no colour (RRGGBB, #RRGGBB or 0xRRGGBB)";
  }
  if (dash != std::string_view::npos) {
    const std::string_view offset = pair.substr(dash + 1);
    if (!hexColour(offset)) {
      return "\"" + std::string(offset) + "\" is no colour offset (RRGGBB)";
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    const auto next = text.find(at, from);
    out.push_back(text.substr(from, next == std::string_view::npos ? next : next - from));
    if (next == std::string_view::npos) return out;
    from = next + 1;
  }
}

// Whether a stored picture has an alpha channel under 128 everywhere: nothing of it to match.
bool transparentAllOver(const std::string& id) {
  const auto picture = image::ImageManager::sharedInstance().getUIImage(id);
  const auto bitmap = picture ? picture->bitmap() : nullptr;
  if (!bitmap || bitmap->rgba.empty()) return false;
  for (std::size_t i = 3; i < bitmap->rgba.size(); i += 4) {
    if (bitmap->rgba[i] >= 128) return false;
  }
  return true;
}

Target imageTarget(const json& t) {
  onlyMembers(t, "image", {"image", "threshold", "scales", "from", "region"});
  Target target;
  target.kind = Target::Kind::image;
  ImageTarget& image = target.image;
  const json& source = t["image"];
  const auto add = [&](const json& one) {
    if (one.is_string()) {
      const std::string id = one.get<std::string>();
      if (image::ImageManager::sharedInstance().getWidth(id) <= 0) {
        refuse("image: no stored image \"" + id + "\"");
      }
      image.templates.push_back(id);
    } else if (one.is_object() && one.contains("file") && one["file"].is_string()) {
      const std::string path = one["file"];
      std::string why;
      const auto bytes = platform::readWholeFile(path, &why);
      if (!bytes) refuse("image: cannot read " + path + ": " + why);
      platform::clearLastError();
      auto decoded = platform::PlatformImage::decode(*bytes);
      if (!decoded) {
        refuse("image: " + path + " does not decode as an image" +
               (platform::lastError().empty() ? "" : " (" + platform::lastError() + ")"));
      }
      const std::string id = image::ImageManager::sharedInstance().storeByMode(std::move(decoded));
      if (id.empty()) refuse("image: " + path + " cannot be stored");
      image.owned.push_back(std::make_shared<const OwnedImage>(id));
      image.templates.push_back(id);
    } else {
      refuse("image: " + shown(one) + " is no stored image id nor {\"file\": PATH}");
    }
    if (transparentAllOver(image.templates.back())) {
      refuse("image: " + shown(one) + " is transparent all over (alpha below 128): nothing to match");
    }
  };
  if (source.is_array()) {
    if (source.empty()) refuse("image: an empty list of pictures");
    for (const auto& one : source) add(one);
  } else {
    add(source);
  }
  image.threshold = threshold(t, "image");
  image.region = region(t, "image");
  if (t.contains("scales") && !t["scales"].is_null()) {
    const json& s = t["scales"];
    const bool numbers = s.is_array() && !s.empty() && s.size() <= 64 &&
                         std::all_of(s.begin(), s.end(), [](const json& v) {
                           return v.is_number() && v.get<double>() >= 0.25 &&
                                  v.get<double>() <= 4;
                         });
    if (!numbers) {
      refuse("image: the scales " + shown(s) + " are no [low, high] or list of factors from 1/4 to 4");
    }
    image.scales = s.get<std::vector<double>>();
  }
  if (t.contains("from") && !t["from"].is_null()) {
    const json& f = t["from"];
    const bool size = f.is_array() && (f.size() == 2 || f.size() == 1) &&
                      std::all_of(f.begin(), f.end(), [](const json& v) {
                        return v.is_number_integer() && v.get<long long>() > 0 &&
                               v.get<long long>() <= 65536;
                      });
    if (!size) refuse("image: \"from\" " + shown(f) + " is no [width, height] of a screen");
    image.from = {f[0].get<int>(), f.size() == 2 ? f[1].get<int>() : 0};
  }
  return target;
}

Target colourTarget(const json& t) {
  onlyMembers(t, "colour", {"colour", "color", "points", "threshold", "region"});
  Target target;
  target.kind = Target::Kind::colour;
  const json& c = t.contains("colour") ? t["colour"] : t["color"];
  if (!c.is_string()) refuse("colour: " + shown(c) + " is no colour text");
  target.colour.colour = c.get<std::string>();
  if (const auto problem = colourProblem(target.colour.colour)) refuse("colour: " + *problem);
  if (t.contains("points") && !t["points"].is_null()) {
    if (!t["points"].is_string()) refuse("colour: the points " + shown(t["points"]) + " are no text");
    target.colour.points = t["points"].get<std::string>();
    if (const auto problem = pointsProblem(target.colour.points)) refuse("colour: " + *problem);
  }
  target.colour.threshold = threshold(t, "colour");
  target.colour.region = region(t, "colour");
  return target;
}

Target textTarget(const json& t) {
  onlyMembers(t, "text", {"text", "match", "ignoreCase", "languages", "region"});
  Target target;
  target.kind = Target::Kind::text;
  TextTarget& text = target.text;
  if (!t["text"].is_string() || t["text"].get<std::string>().empty()) {
    refuse("text: " + shown(t["text"]) + " is no text to look for");
  }
  text.text = t["text"].get<std::string>();
  if (t.contains("match")) {
    const std::string match = t["match"].is_string() ? t["match"].get<std::string>() : "";
    if (match == "contains") {
      text.match = TextTarget::Match::contains;
    } else if (match == "exact") {
      text.match = TextTarget::Match::exact;
    } else if (match == "regex") {
      text.match = TextTarget::Match::regex;
    } else {
      refuse("text: \"match\" " + shown(t["match"]) + " is none of contains, exact, regex");
    }
  }
  if (t.contains("ignoreCase")) {
    if (!t["ignoreCase"].is_boolean()) refuse("text: \"ignoreCase\" is no boolean");
    text.ignoreCase = t["ignoreCase"].get<bool>();
  }
  if (t.contains("languages") && !t["languages"].is_null()) {
    const json& l = t["languages"];
    if (l.is_string()) {
      text.languages = l.get<std::string>();
    } else if (l.is_array() && std::all_of(l.begin(), l.end(),
                                           [](const json& v) { return v.is_string(); })) {
      std::string joined;
      for (const auto& v : l) joined += (joined.empty() ? "" : ",") + v.get<std::string>();
      text.languages = joined;
    } else {
      refuse("text: the languages " + shown(l) + " are no list of language codes");
    }
  }
  if (text.match == TextTarget::Match::regex) {
    int error = 0;
    PCRE2_SIZE at = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.text.data()),
                                     text.text.size(), PCRE2_UTF, &error, &at, nullptr);
    if (!code) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      refuse("text: the pattern \"" + text.text + "\" does not compile at " + std::to_string(at) +
             ": " + reinterpret_cast<const char*>(message));
    }
    pcre2_code_free(code);
  }
  text.region = region(t, "text");
  return target;
}

Target nodeTarget(const json& t) {
  onlyMembers(t, "node", {"node"});
  Target target;
  target.kind = Target::Kind::node;
  const json& n = t["node"];
  std::string xpath;
  if (n.is_object() && n.size() == 1 && n.contains("xpath")) {
    if (!n["xpath"].is_string()) refuse("node: the XPath " + shown(n["xpath"]) + " is no text");
    xpath = n["xpath"].get<std::string>();
  } else if (n.is_array() || n.is_object()) {
    const json list = n.is_array() ? n : json::array({n});
    const std::string text = list.dump();
    const auto decoded = node::NodeSelector::decodeList(text);
    if (!decoded || decoded->empty()) {
      refuse("node: the selectors " + shown(n) +
             " are no list of {key: text} (vistrel --help selectors)");
    }
    // A list that names only an XPath is that XPath.
    if (decoded->size() == 1 && (*decoded)[0].xpath && !(*decoded)[0].xpath->empty()) {
      xpath = *(*decoded)[0].xpath;
    } else {
      target.node.selectors = text;
    }
  } else {
    refuse("node: " + shown(n) + " is no selector list nor {\"xpath\": TEXT}");
  }
  if (!xpath.empty() || (n.is_object() && n.contains("xpath"))) {
    try {
      const pugi::xpath_query query(xpath.c_str());
      if (query.return_type() != pugi::xpath_type_node_set) {
        refuse("node: the XPath \"" + xpath + "\" selects no elements (its value is no node set)");
      }
    } catch (const pugi::xpath_exception& e) {
      refuse("node: the XPath \"" + xpath + "\" does not parse: " + e.what());
    }
    target.node.xpath = xpath;
  }
  return target;
}

}  // namespace

OwnedImage::~OwnedImage() { image::ImageManager::sharedInstance().recycleImage(id_); }

std::optional<std::string> colourProblem(const std::string& text) {
  if (text.empty()) return "an empty colour text";
  for (const auto pair : split(text, ',')) {
    if (auto problem = colourPairProblem(pair)) return problem;
  }
  return std::nullopt;
}

std::optional<std::string> pointsProblem(const std::string& text) {
  if (text.empty()) return "an empty point list";
  for (const auto point : split(text, ',')) {
    const auto parts = split(point, '|');
    const auto integer = [](std::string_view v) {
      if (v.starts_with('-') || v.starts_with('+')) v.remove_prefix(1);
      return !v.empty() && v.size() < 7 &&
             std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (parts.size() != 3 || !integer(parts[0]) || !integer(parts[1])) {
      return "\"" + std::string(point) + "\" is no offset point dx|dy|RRGGBB";
    }
    if (auto problem = colourPairProblem(parts[2])) return problem;
  }
  return std::nullopt;
}

Target readTarget(const json& t) {
  if (!t.is_object()) refuse("target: " + shown(t) + " is no JSON object (vistrel --help targets)");
  if (t.contains("image")) return imageTarget(t);
  if (t.contains("colour") || t.contains("color")) return colourTarget(t);
  if (t.contains("text")) return textTarget(t);
  if (t.contains("node")) return nodeTarget(t);
  if (t.contains("any")) {
    onlyMembers(t, "any", {"any"});
    if (!t["any"].is_array() || t["any"].empty()) refuse("any: " + shown(t["any"]) + " is no list of targets");
    Target target;
    target.kind = Target::Kind::any;
    for (const auto& one : t["any"]) target.any.push_back(readTarget(one));
    return target;
  }
  refuse("target: " + shown(t) +
         " names no image, colour, text, node or any (vistrel --help targets)");
}

json Target::toJson() const {
  const auto withRegion = [](json out, const std::optional<Region>& r) {
    if (r) out["region"] = {r->x, r->y, r->width, r->height};
    return out;
  };
  switch (kind) {
    case Kind::image: {
      json out = {{"image", image.templates.size() == 1 ? json(image.templates[0])
                                                        : json(image.templates)},
                  {"threshold", image.threshold}};
      if (image.scales) out["scales"] = *image.scales;
      if (image.from) out["from"] = {image.from->first, image.from->second};
      return withRegion(out, image.region);
    }
    case Kind::colour: {
      json out = {{"colour", colour.colour}, {"threshold", colour.threshold}};
      if (!colour.points.empty()) out["points"] = colour.points;
      return withRegion(out, colour.region);
    }
    case Kind::text: {
      json out = {{"text", text.text},
                  {"match", text.match == TextTarget::Match::exact   ? "exact"
                            : text.match == TextTarget::Match::regex ? "regex"
                                                                     : "contains"}};
      if (text.ignoreCase) out["ignoreCase"] = true;
      if (text.languages) out["languages"] = *text.languages;
      return withRegion(out, text.region);
    }
    case Kind::node:
      if (!node.xpath.empty()) return {{"node", {{"xpath", node.xpath}}}};
      return {{"node", json::parse(node.selectors, nullptr, false)}};
    case Kind::any: {
      json list = json::array();
      for (const auto& t : any) list.push_back(t.toJson());
      return {{"any", list}};
    }
  }
  return {};
}

std::string Target::describe() const {
  switch (kind) {
    case Kind::image:
      return "image " + (image.templates.size() == 1 ? image.templates[0].substr(0, 8)
                                                     : std::to_string(image.templates.size()) +
                                                           " pictures");
    case Kind::colour:
      return "colour " + colour.colour + (colour.points.empty() ? "" : " with its points");
    case Kind::text:
      return "text \"" + text.text + "\"";
    case Kind::node:
      return "element " + (node.xpath.empty() ? node.selectors : node.xpath);
    case Kind::any: {
      std::string out = "any of";
      for (const auto& t : any) out += " [" + t.describe() + "]";
      return out;
    }
  }
  return {};
}

}  // namespace vistrel::script
