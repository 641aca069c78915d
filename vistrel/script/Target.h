#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::script {

/// A target that cannot be used: its message names the input and the reason ("colour: "red" is no
/// colour (RRGGBB, #RRGGBB or 0xRRGGBB)"). Raised while a target is read, never during a search.
class TargetError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// A rectangle of the screenshot, in pixels.
struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};

/// A stored image the target owns (a template decoded from a file): released with the target.
class OwnedImage {
 public:
  explicit OwnedImage(std::string id) : id_(std::move(id)) {}
  ~OwnedImage();
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

/// Pictures: any of several templates (stored images), at the threshold, over scales or the
/// screen size the templates were cut from, inside a region.
struct ImageTarget {
  std::vector<std::string> templates;  // stored ids
  std::vector<std::shared_ptr<const OwnedImage>> owned;
  double threshold = 0.9;
  std::optional<std::vector<double>> scales;  // [lo, hi] or a list
  std::optional<std::pair<int, int>> from;    // width, height of the templates' screen
  std::optional<Region> region;
};

/// A colour (alternatives allowed, with offsets) or a pattern: the colour and offset points.
struct ColourTarget {
  std::string colour;
  std::string points;  // "dx|dy|RRGGBB,..."; empty for a single colour
  double threshold = 0.9;
  std::optional<Region> region;
};

/// Words read on the screen.
struct TextTarget {
  enum class Match { contains, exact, regex };
  std::string text;
  Match match = Match::contains;
  bool ignoreCase = false;
  std::optional<std::string> languages;  // "zh-Hans,en-US"
  std::optional<Region> region;
};

/// An element of a device's page source: a selector list (its JSON text) or an XPath.
struct NodeTarget {
  std::string selectors;
  std::string xpath;
};

/// What to look for on a screenshot. Immutable once read; copies share what they own.
struct Target {
  enum class Kind { image, colour, text, node, any };
  Kind kind = Kind::any;
  ImageTarget image;
  ColourTarget colour;
  TextTarget text;
  NodeTarget node;
  std::vector<Target> any;

  /// The target as JSON (for reports and failures): its form with templates named by id.
  nlohmann::json toJson() const;
  /// A short description for people: image "3A7F.." (0.9), colour "FF3B30", text "Buy", ...
  std::string describe() const;
};

/// Reads a target from its JSON form:
///   {"image": ID | {"file": PATH} | [...], "threshold", "scales", "from", "region"}
///   {"colour" (or "color"): TEXT, "points", "threshold", "region"}
///   {"text": TEXT, "match": "contains" | "exact" | "regex", "ignoreCase", "languages", "region"}
///   {"node": [selectors] | {"xpath": TEXT}}
///   {"any": [targets]}
/// Checks every member before any search: a colour that is no colour, a pattern that does not
/// compile, a selector or XPath that does not parse, a file that cannot be read or decoded, an
/// unknown member or one of the wrong type are TargetErrors naming the input.
Target readTarget(const nlohmann::json& json);

/// Checks a colour text of the colour grammar strictly: alternatives "RRGGBB[-RRGGBB]" separated
/// by ",", each colour six hexadecimal digits after an optional "#" or "0x". The reason, or none.
std::optional<std::string> colourProblem(const std::string& text);
/// The same for a point list "dx|dy|RRGGBB[-RRGGBB],...".
std::optional<std::string> pointsProblem(const std::string& text);

}  // namespace vistrel::script
