#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vistrel/script/Device.h"
#include "vistrel/script/Locate.h"

namespace vistrel::script {

/// How long to look: up to `timeoutMs` (0: one look), a new screenshot as fast as the device
/// delivers one, or every `intervalMs` when given.
struct Wait {
  double timeoutMs = 0;
  double intervalMs = 0;
};

/// The largest wait a script may ask for: a day.
inline constexpr double kMaxWaitMs = 24.0 * 3600 * 1000;

/// The outcome of a find, a wait or a tap.
struct Outcome {
  std::optional<Match> match;
  Search last;             // the last search made (its reason and best candidate on a miss)
  std::string screenshot;  // the last screenshot's id, kept on a failure (the caller releases it)
  std::string failure;     // what the device could not do (no screenshot, a refused tap, ...)
  int looks = 0;           // screenshots taken
  double ms = 0;

  /// {"reason", "best", "threshold", "screenshot", "looks"} of a failure.
  nlohmann::json why() const;
};

/// Looks for the target until it appears or the time is up. The search is skipped for a screenshot
/// whose pixels equal the last one searched. The last screenshot is kept only when the target was
/// not found and `keep` is set.
Outcome find(Device& device, const Target& target, const Wait& wait, bool keep = true);
/// Every match on one fresh screenshot, best first.
std::vector<Match> findAll(Device& device, const Target& target, std::string* failure = nullptr);
/// Waits until the target is no longer there (its match in `match` when it stayed).
Outcome waitGone(Device& device, const Target& target, const Wait& wait);
/// Waits for the target, then taps its centre.
Outcome tapOn(Device& device, const Target& target, const Wait& wait);
/// Waits for the target, then presses its centre for `ms` milliseconds.
Outcome longPressOn(Device& device, const Target& target, const Wait& wait, double ms);

/// One step the script layer did, for a run report.
struct Step {
  std::string action;      // "find", "wait", "waitGone", "tap", "longPress", "locate"
  nlohmann::json target;   // the target's JSON form
  bool found = false;
  std::optional<Match> match;
  nlohmann::json why;      // on a miss
  std::string screenshot;  // the image searched last (still stored while `record` runs)
  double ms = 0;
};

/// Receives every step of the script layer (a run report). Called from any thread.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void record(const Step& step) = 0;
};

/// Installs the process-wide recorder (null: none); the previous one is answered.
std::shared_ptr<Recorder> setRecorder(std::shared_ptr<Recorder> recorder);
/// Hands a step to the recorder, if there is one.
void recordStep(const Step& step);

}  // namespace vistrel::script
