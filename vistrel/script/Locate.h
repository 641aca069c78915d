#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vistrel/script/Target.h"

namespace vistrel::script {

/// Where a target was found on a screenshot, in its pixels.
struct Match {
  Target::Kind kind = Target::Kind::image;
  double x = 0, y = 0, width = 0, height = 0;
  double score = 0;                    // similarity (pictures, colours), confidence (text), 1 (elements)
  std::optional<std::string> text;     // the words read (text)
  std::optional<nlohmann::json> node;  // the element's description (elements)
  std::optional<double> scale;         // the template scale found (pictures)

  double centerX() const { return x + width / 2; }
  double centerY() const { return y + height / 2; }
  /// {"kind", "x", "y", "width", "height", "center": {"x", "y"}, "score"} (+ "text", "node",
  /// "scale").
  nlohmann::json toJson() const;
};

/// The outcome of one search: the matches (best first) or, when none, why: the best candidate
/// seen and the threshold it missed, or a reason in words ("no text like that").
struct Search {
  std::vector<Match> matches;
  std::optional<Match> best;
  std::optional<double> threshold;
  std::string reason;

  /// {"reason", "best": match, "threshold"} for a failure.
  nlohmann::json why() const;
};

/// What a node target reads: the element tree loaded for `thread` (a device's page source), and
/// the screenshot pixels per unit of its geometry.
struct ElementTree {
  std::string thread;
  double scale = 1;
};

/// Searches a stored image (pixel or matrix) for the target: at most `limit` matches (0: all a
/// search answers), best first. Node targets need `tree` (their failure says so without one).
/// `best` asks for the best candidate when nothing is found (it may cost a second look).
Search locate(const std::string& imageId, const Target& target, int limit,
              const std::optional<ElementTree>& tree, bool best);

}  // namespace vistrel::script
