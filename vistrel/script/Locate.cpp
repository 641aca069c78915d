#define PCRE2_CODE_UNIT_WIDTH 8
#include "vistrel/script/Locate.h"

#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <opencv2/core.hpp>

#include "vistrel/api/AutoApi.h"
#include "vistrel/colour/ColorUtils.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/native/Matmap.h"
#include "vistrel/node/NodeManagerThread.h"
#include "vistrel/ocr/VisionOcr.h"
#include "vistrel/platform/Text.h"

namespace vistrel::script {

using nlohmann::json;

namespace {

const char* kindName(Target::Kind kind) {
  switch (kind) {
    case Target::Kind::image:
      return "image";
    case Target::Kind::colour:
      return "colour";
    case Target::Kind::text:
      return "text";
    case Target::Kind::node:
      return "node";
    case Target::Kind::any:
      return "any";
  }
  return "";
}

std::string fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

json parsed(const std::string& text) {
  if (text.empty() || text == "null") return nullptr;
  return json::parse(text, nullptr, false);
}

void addRegion(json& request, const std::optional<Region>& region) {
  if (!region) return;
  request["x"] = region->x;
  request["y"] = region->y;
  request["w"] = region->width;
  request["h"] = region->height;
}

// --- pictures ----------------------------------------------------------------------------------

Match pictureMatch(const json& m) {
  Match match;
  match.kind = Target::Kind::image;
  match.x = m.value("left", 0.0);
  match.y = m.value("top", 0.0);
  match.width = m.value("right", 0.0) - match.x;
  match.height = m.value("bottom", 0.0) - match.y;
  match.score = m.value("similarity", 0.0);
  if (m.contains("scale") && m["scale"].is_number()) match.scale = m["scale"].get<double>();
  return match;
}

Search pictures(const std::string& imageId, const ImageTarget& t, int limit, bool best) {
  Search search;
  search.threshold = t.threshold;
  for (const auto& tmpl : t.templates) {
    json request = {{"imageId", imageId},
                    {"templateId", tmpl},
                    {"threshold", t.threshold},
                    {"weakThreshold", t.threshold},
                    {"limit", limit > 0 ? limit : 64},
                    {"best", best}};
    // A template cut from a screen of another width: the search follows the screens' ratio.
    if (t.scales) {
      request["scales"] = *t.scales;
    } else if (t.from) {
      request["from"] = {t.from->first, t.from->second};
    }
    addRegion(request, t.region);
    const json answer = parsed(api::AutoApi::getInstance().findImage(request.dump()));
    if (answer.is_array()) {
      for (const auto& m : answer) search.matches.push_back(pictureMatch(m));
    } else if (answer.is_object() && answer.contains("best")) {
      const Match candidate = pictureMatch(answer["best"]);
      if (!search.best || candidate.score > search.best->score) search.best = candidate;
    }
  }
  std::stable_sort(search.matches.begin(), search.matches.end(),
                   [](const Match& a, const Match& b) { return a.score > b.score; });
  if (limit > 0 && int(search.matches.size()) > limit) search.matches.resize(std::size_t(limit));
  if (search.matches.empty()) {
    search.reason = search.best ? "the picture was not found; the nearest window scores " +
                                      fixed(search.best->score) + " against the threshold " +
                                      fixed(t.threshold)
                                : "the picture was not found";
  }
  return search;
}

// --- colours -----------------------------------------------------------------------------------

// The pixel nearest in colour to the first colour of the text: the largest channel difference
// smallest, as a similarity (1 - difference / 255).
std::optional<Match> nearestColour(const std::string& imageId, const ColourTarget& t) {
  const auto handle = image::ImageManager::sharedInstance().matrixOf(imageId);
  const auto storeId = handle ? handle->getNativeAdr() : std::nullopt;
  if (!storeId) return std::nullopt;
  cv::Mat m = native::getMat(*storeId);
  if (m.empty() || m.channels() < 3) return std::nullopt;
  if (t.region) {
    const cv::Rect r = cv::Rect(t.region->x, t.region->y, t.region->width, t.region->height) &
                       cv::Rect(0, 0, m.cols, m.rows);
    if (r.empty()) return std::nullopt;
    m = m(r);
  }
  const auto pair = colour::ColorUtils::splitColorParamString(
      std::string_view(t.colour).substr(0, t.colour.find(',')));
  const auto want = colour::ColorUtils::channels(pair.color);  // red, green, blue
  int bestDistance = 256, bestX = 0, bestY = 0;
  for (int y = 0; y < m.rows && bestDistance > 0; ++y) {
    const std::uint8_t* row = m.ptr<std::uint8_t>(y);
    for (int x = 0; x < m.cols; ++x) {
      const std::uint8_t* p = row + std::size_t(x) * m.elemSize();
      const int d =
          std::max({std::abs(int(p[2]) - int(want[0])), std::abs(int(p[1]) - int(want[1])),
                    std::abs(int(p[0]) - int(want[2]))});
      if (d < bestDistance) {
        bestDistance = d;
        bestX = x;
        bestY = y;
      }
    }
  }
  Match match;
  match.kind = Target::Kind::colour;
  match.x = bestX + (t.region ? t.region->x : 0);
  match.y = bestY + (t.region ? t.region->y : 0);
  match.width = match.height = 1;
  match.score = 1.0 - bestDistance / 255.0;
  return match;
}

Search colours(const std::string& imageId, const ColourTarget& t, int limit, bool best) {
  auto& api = api::AutoApi::getInstance();
  Search search;
  search.threshold = t.threshold;
  json request = {{"imageId", imageId},
                  {"firstColor", t.colour},
                  {"threshold", t.threshold},
                  {"limit", 4096},
                  {"orz", 2}};  // rows top to bottom: reading order
  addRegion(request, t.region);
  std::string answer;
  if (t.points.empty()) {
    answer = api.findColor(request.dump());
  } else {
    request["colorPoints"] = t.points;
    answer = api.findMultiColor(request.dump());
  }
  // A pattern's box covers its points around the first colour.
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!t.points.empty()) {
    if (const auto points = colour::ColorUtils::parsePointsString(t.points)) {
      for (const auto& p : *points) {
        left = std::min<int>(left, int(p.x));
        top = std::min<int>(top, int(p.y));
        right = std::max<int>(right, int(p.x));
        bottom = std::max<int>(bottom, int(p.y));
      }
    }
  }
  // Pixels that touch are one place: each group of hits becomes one match, its box around them
  // (and around the pattern's points), in the order the scan met the groups.
  const json found = parsed(answer);
  std::vector<cv::Point> hits;
  for (const auto& p : found.is_array() ? found : json::array()) {
    hits.emplace_back(p.value("x", 0), p.value("y", 0));
  }
  std::vector<int> group(hits.size());
  std::iota(group.begin(), group.end(), 0);
  const auto root = [&](int i) {
    while (group[std::size_t(i)] != i)
      i = group[std::size_t(i)] = group[std::size_t(group[std::size_t(i)])];
    return i;
  };
  std::map<std::pair<int, int>, int> at;
  for (std::size_t i = 0; i < hits.size(); ++i) at.emplace(std::pair{hits[i].x, hits[i].y}, int(i));
  for (std::size_t i = 0; i < hits.size(); ++i) {
    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {-1, 1}}) {
      const auto other = at.find({hits[i].x + dx, hits[i].y + dy});
      if (other != at.end()) group[std::size_t(root(int(i)))] = root(other->second);
    }
  }
  std::map<int, std::size_t> made;  // group to its match
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const int g = root(int(i));
    const cv::Rect box(hits[i].x + left, hits[i].y + top, right - left + 1, bottom - top + 1);
    const auto known = made.find(g);
    if (known == made.end()) {
      made.emplace(g, search.matches.size());
      Match match;
      match.kind = Target::Kind::colour;
      match.x = box.x;
      match.y = box.y;
      match.width = box.width;
      match.height = box.height;
      match.score = t.threshold;
      search.matches.push_back(match);
    } else {
      Match& m = search.matches[known->second];
      const cv::Rect grown = cv::Rect(int(m.x), int(m.y), int(m.width), int(m.height)) | box;
      m.x = grown.x;
      m.y = grown.y;
      m.width = grown.width;
      m.height = grown.height;
    }
  }
  if (limit > 0 && int(search.matches.size()) > limit) search.matches.resize(std::size_t(limit));
  if (search.matches.empty()) {
    if (best) search.best = nearestColour(imageId, t);
    search.reason = "no pixel of colour " + t.colour +
                    (t.points.empty() ? "" : " with its points") + " within the threshold";
  }
  return search;
}

// --- text --------------------------------------------------------------------------------------

// The code points of a UTF-8 text with the byte each starts at.
std::vector<std::pair<char32_t, std::size_t>> codePoints(const std::string& s) {
  std::vector<std::pair<char32_t, std::size_t>> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
    out.emplace_back(v, i);
    i += n;
  }
  return out;
}

bool blank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000; }
char32_t folded(char32_t c, bool ignoreCase) {
  return ignoreCase && c < 128 ? char32_t(std::tolower(int(c))) : c;
}

// A text target's pattern, compiled once for the lines of a screen (its match bounded in steps).
class Pattern {
 public:
  Pattern(const std::string& text, bool ignoreCase) {
    int error = 0;
    PCRE2_SIZE at = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                          PCRE2_UTF | (ignoreCase ? PCRE2_CASELESS : 0u), &error, &at, nullptr);
    if (!code_) return;
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, 100000);
  }
  ~Pattern() {
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  // The byte range of the first match in the line.
  std::optional<std::pair<std::size_t, std::size_t>> find(const std::string& line) const {
    if (!code_ || !data_) return std::nullopt;
    if (pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data_,
                    context_) <= 0) {
      return std::nullopt;
    }
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    return std::pair{std::size_t(v[0]), std::size_t(v[1])};
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};

// Where the wanted text lies in a line, as a range of the line's code points; whitespace left out
// on both sides (and case when asked).
std::optional<std::pair<std::size_t, std::size_t>> findIn(const std::string& line,
                                                          const TextTarget& t,
                                                          const Pattern* pattern) {
  const auto chars = codePoints(line);
  if (pattern) {
    const auto bytes = pattern->find(line);
    if (!bytes) return std::nullopt;
    std::size_t from = 0, to = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (chars[i].second < bytes->first) from = i + 1;
      if (chars[i].second < bytes->second) to = i + 1;
    }
    return std::pair{from, std::max(from, to)};
  }
  // The line without its blanks, each kept character remembering its place.
  std::vector<char32_t> hay;
  std::vector<std::size_t> place;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (blank(chars[i].first)) continue;
    hay.push_back(folded(chars[i].first, t.ignoreCase));
    place.push_back(i);
  }
  std::vector<char32_t> needle;
  for (const auto& [c, at] : codePoints(t.text)) {
    if (!blank(c)) needle.push_back(folded(c, t.ignoreCase));
  }
  if (needle.empty() || needle.size() > hay.size()) return std::nullopt;
  if (t.match == TextTarget::Match::exact) {
    if (hay != needle) return std::nullopt;
    return std::pair{std::size_t(0), chars.size()};
  }
  const auto found = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  if (found == hay.end()) return std::nullopt;
  const std::size_t first = std::size_t(found - hay.begin());
  return std::pair{place[first], place[first + needle.size() - 1] + 1};
}

// How alike two texts are (blanks and case left out): 1 - edit distance / longer length.
double likeness(const std::string& a, const std::string& b) {
  std::vector<char32_t> x, y;
  for (const auto& [c, at] : codePoints(a)) {
    if (!blank(c)) x.push_back(folded(c, true));
  }
  for (const auto& [c, at] : codePoints(b)) {
    if (!blank(c)) y.push_back(folded(c, true));
  }
  if (x.empty() && y.empty()) return 1;
  if (x.size() > 400 || y.size() > 400) return 0;
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t next =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return 1.0 - double(row[y.size()]) / double(std::max(x.size(), y.size()));
}

// The box of the words of a read line that hold the characters [from, to) of its label (of a word
// matched in part, its share): each word found in the label in turn; none when the reader gave
// no words or they do not spell it.
std::optional<cv::Rect2d> wordsBox(const json& line, const std::string& label,
                                   std::pair<std::size_t, std::size_t> range) {
  const auto words = line.find("words");
  if (words == line.end() || !words->is_array() || words->empty()) return std::nullopt;
  const auto chars = codePoints(label);
  std::optional<cv::Rect2d> box;
  std::size_t at = 0;  // bytes of the label spelled so far
  for (const auto& word : *words) {
    const std::string text = word.value("text", "");
    const std::size_t start = label.find(text, at);
    if (text.empty() || start == std::string::npos) return std::nullopt;
    at = start + text.size();
    // The word's characters, as a range of code points.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (chars[i].second < start) first = i + 1;
      if (chars[i].second < at) last = i + 1;
    }
    if (last <= range.first || first >= range.second) continue;
    // Of a word matched in part, its matched characters' share.
    const double n = double(std::max<std::size_t>(1, last - first));
    const double from = double(std::max(first, range.first) - first) / n;
    const double to = double(std::min(last, range.second) - first) / n;
    const double wx = word.value("x", 0.0), ww = word.value("width", 0.0);
    const cv::Rect2d w(wx + ww * from, word.value("y", 0.0), std::max(1.0, ww * (to - from)),
                       word.value("height", 0.0));
    box = box ? (*box | w) : w;
  }
  return box;
}

Search texts(const std::string& imageId, const TextTarget& t, int limit) {
  auto& registry = image::ImageManager::sharedInstance();
  Search search;
  std::string searched = imageId;
  if (t.region) {
    searched = registry.clip(imageId, t.region->x, t.region->y, t.region->width, t.region->height);
    if (searched.empty()) {
      search.reason = "the region lies outside the screen";
      return search;
    }
  }
  ocr::VisionOcr reader;
  reader.initOcr(
      json{{"level", "fast"}, {"languages", t.languages.value_or("zh-Hans,en-US")}}.dump());
  const json lines = parsed(reader.ocr(registry.getUIImage(searched)));
  if (searched != imageId) registry.recycleImage(searched);
  const double dx = t.region ? t.region->x : 0, dy = t.region ? t.region->y : 0;
  const std::optional<Pattern> pattern =
      t.match == TextTarget::Match::regex
          ? std::optional<Pattern>(std::in_place, t.text, t.ignoreCase)
          : std::nullopt;
  std::optional<Match> nearest;
  for (const auto& line : lines.is_array() ? lines : json::array()) {
    const std::string label = line.value("label", "");
    const double x = line.value("x", 0.0) + dx, y = line.value("y", 0.0) + dy;
    const double width = line.value("width", 0.0), height = line.value("height", 0.0);
    const double confidence = line.value("confidence", 0.0);
    if (const auto range = findIn(label, t, pattern ? &*pattern : nullptr)) {
      // The boxes of the words the match covers, where the reader located them; otherwise the
      // matched characters' share of the line's box.
      const double count = double(std::max<std::size_t>(1, codePoints(label).size()));
      Match match;
      match.kind = Target::Kind::text;
      match.x = x + width * double(range->first) / count;
      match.width = std::max(1.0, width * double(range->second - range->first) / count);
      match.y = y;
      match.height = height;
      if (const auto box = wordsBox(line, label, *range)) {
        match.x = box->x + dx;
        match.y = box->y + dy;
        match.width = box->width;
        match.height = box->height;
      }
      match.score = confidence;
      const auto chars = codePoints(label);
      const std::size_t from = chars[range->first].second;
      const std::size_t to =
          range->second < chars.size() ? chars[range->second].second : label.size();
      match.text = label.substr(from, to - from);
      search.matches.push_back(match);
      if (limit > 0 && int(search.matches.size()) >= limit) break;
    } else {
      // The nearest line costs nothing more than the reading: always kept for a miss.
      const double like = likeness(label, t.text);
      if (!nearest || like > nearest->score) {
        nearest =
            Match{Target::Kind::text, x, y, width, height, like, label, std::nullopt, std::nullopt};
      }
    }
  }
  if (search.matches.empty()) {
    search.best = nearest;
    search.reason = nearest ? "no text like \"" + t.text + "\"; the nearest line reads \"" +
                                  *nearest->text + "\""
                            : "no text like \"" + t.text + "\": no text was read";
  }
  return search;
}

// --- elements ----------------------------------------------------------------------------------

Search elements(const NodeTarget& t, int limit, const std::optional<ElementTree>& tree) {
  Search search;
  if (!tree) {
    search.reason = "an element target needs a device's page source (find it on a device)";
    return search;
  }
  const std::string query =
      t.xpath.empty() ? t.selectors : json::array({{{"xpath", t.xpath}}}).dump();
  const std::string answer = node::NodeManagerThread::shared().withManager(
      tree->thread, [&](node::NodeManager& m) { return m.getNodeInfo(query); });
  const json found = parsed(answer);
  int hidden = 0;
  for (const auto& e : found.is_array() ? found : json::array()) {
    if (!e.contains("bounds") || !e["bounds"].is_object()) continue;
    const json& b = e["bounds"];
    const double left = b.value("left", 0.0), top = b.value("top", 0.0);
    const double right = b.value("right", 0.0), bottom = b.value("bottom", 0.0);
    // An element laid out but not shown cannot be tapped.
    if (e.value("visible", true) == false || right <= left || bottom <= top) {
      ++hidden;
      continue;
    }
    Match match;
    match.kind = Target::Kind::node;
    match.x = std::round(left * tree->scale);
    match.y = std::round(top * tree->scale);
    match.width = std::round((right - left) * tree->scale);
    match.height = std::round((bottom - top) * tree->scale);
    match.score = 1;
    match.node = e;
    for (const char* key : {"name", "label", "value"}) {
      if (e.contains(key) && e[key].is_string() && !e[key].get<std::string>().empty()) {
        match.text = e[key].get<std::string>();
        break;
      }
    }
    search.matches.push_back(match);
    if (limit > 0 && int(search.matches.size()) >= limit) break;
  }
  if (search.matches.empty()) {
    search.reason = hidden ? "no element matched that is shown (" + std::to_string(hidden) +
                                 " matched but are hidden or have no size)"
                           : "no element matched";
  }
  return search;
}

}  // namespace

json Match::toJson() const {
  json out = {{"kind", kindName(kind)},
              {"x", x},
              {"y", y},
              {"width", width},
              {"height", height},
              {"center", {{"x", centerX()}, {"y", centerY()}}},
              {"score", std::round(score * 10000) / 10000}};
  if (text) out["text"] = *text;
  if (node) out["node"] = *node;
  if (scale) out["scale"] = *scale;
  return out;
}

json Search::why() const {
  json out = {{"reason", reason}};
  if (best) out["best"] = best->toJson();
  if (threshold) out["threshold"] = *threshold;
  return out;
}

Search locate(const std::string& imageId, const Target& target, int limit,
              const std::optional<ElementTree>& tree, bool best) {
  switch (target.kind) {
    case Target::Kind::image:
      return pictures(imageId, target.image, limit, best);
    case Target::Kind::colour:
      return colours(imageId, target.colour, limit, best);
    case Target::Kind::text:
      return texts(imageId, target.text, limit);
    case Target::Kind::node:
      return elements(target.node, limit, tree);
    case Target::Kind::any: {
      // The first target found, in list order; on a miss, the reasons of all.
      Search missed;
      for (const auto& one : target.any) {
        Search s = locate(imageId, one, limit, tree, best);
        if (!s.matches.empty()) return s;
        if (s.best && (!missed.best || s.best->score > missed.best->score)) {
          missed.best = s.best;
          missed.threshold = s.threshold;
        }
        missed.reason += (missed.reason.empty() ? "" : "; ") + s.reason;
      }
      return missed;
    }
  }
  return {};
}

}  // namespace vistrel::script
