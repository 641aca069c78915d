// Targets: what to look for on a screenshot, found, waited for and tapped on the devices.

#include <cmath>
#include <stdexcept>

#include "cli/operations/Devices.h"
#include "vistrel/script/Waits.h"

namespace vistrel::cli {

namespace {

using nlohmann::json;

script::Target targetOf(const JsonText& text) {
  const json parsed = json::parse(text.text, nullptr, false);
  if (parsed.is_discarded()) {
    throw script::TargetError("target: " + text.text.substr(0, 80) + " is no JSON");
  }
  return script::readTarget(parsed);
}

script::Wait waitOf(double timeoutMs) {
  if (!std::isfinite(timeoutMs) || timeoutMs < 0 || timeoutMs > script::kMaxWaitMs) {
    throw std::invalid_argument("timeoutMs: " + json(timeoutMs).dump() +
                                " is no wait from 0 to a day (in milliseconds)");
  }
  return {timeoutMs, 0};
}

json matches(const std::vector<script::Match>& found) {
  json list = json::array();
  for (const auto& m : found) list.push_back(m.toJson());
  return list;
}

// A match, or null with why it was not found.
Result answered(const script::Outcome& out) {
  if (out.match) return out.match->toJson();
  return Failure{nullptr, out.why()};
}

template <typename Device>
void addTargetOperations(std::vector<Operation>& ops) {
  const std::string cls = HandleClass<Device>::name;
  ops.push_back(bind(cls + ".find", {"device", "target", "timeoutMs"},
                     "the first match of the target on a fresh screenshot, looking again until "
                     "timeoutMs has passed (0: one look); null with \"why\" when none "
                     "(vistrel --help targets)",
                     [](Device& d, const JsonText& target, double timeoutMs) {
                       const auto view = script::deviceOf(d);
                       const auto out = script::find(*view, targetOf(target), waitOf(timeoutMs), false);
                       return answered(out);
                     }));
  ops.push_back(bind(cls + ".findAll", {"device", "target"},
                     "every match of the target on a fresh screenshot, best first, as a list",
                     [](Device& d, const JsonText& target) -> Result {
                       const auto view = script::deviceOf(d);
                       std::string failure;
                       const auto found = script::findAll(*view, targetOf(target), &failure);
                       if (!failure.empty()) return Failure{json::array(), {{"reason", failure}}};
                       return matches(found);
                     }));
  ops.push_back(bind(cls + ".wait", {"device", "target", "timeoutMs"},
                     "waits until the target appears: its match, or null with \"why\" (the best "
                     "candidate seen, the threshold it missed, the last screenshot's id)",
                     [](Device& d, const JsonText& target, double timeoutMs) {
                       const auto view = script::deviceOf(d);
                       return answered(script::find(*view, targetOf(target), waitOf(timeoutMs)));
                     }));
  ops.push_back(bind(cls + ".waitGone", {"device", "target", "timeoutMs"},
                     "waits until the target is no longer there: true, or false with \"why\"",
                     [](Device& d, const JsonText& target, double timeoutMs) -> Result {
                       const auto view = script::deviceOf(d);
                       const auto out = script::waitGone(*view, targetOf(target), waitOf(timeoutMs));
                       if (!out.match && out.failure.empty()) return true;
                       return Failure{false, out.why()};
                     }));
  ops.push_back(bind(cls + ".tapOn", {"device", "target", "timeoutMs"},
                     "waits for the target, then taps its centre: the match tapped, or null with "
                     "\"why\"",
                     [](Device& d, const JsonText& target, double timeoutMs) {
                       const auto view = script::deviceOf(d);
                       return answered(script::tapOn(*view, targetOf(target), waitOf(timeoutMs)));
                     }));
  ops.push_back(bind(cls + ".longPressOn", {"device", "target", "timeoutMs", "ms"},
                     "waits for the target, then presses its centre for ms milliseconds",
                     [](Device& d, const JsonText& target, double timeoutMs, double ms) {
                       const auto view = script::deviceOf(d);
                       return answered(
                           script::longPressOn(*view, targetOf(target), waitOf(timeoutMs), ms));
                     }));
}

}  // namespace

std::vector<Operation> scriptOperations() {
  std::vector<Operation> ops = {
      bind("locate", {"imageId", "target"},
           "the matches of a target on a stored image, best first, as a list ([] with \"why\" "
           "when none; vistrel --help targets)",
           [](const std::string& imageId, const JsonText& target) -> Result {
             const auto read = targetOf(target);
             auto found = script::locate(imageId, read, 0, std::nullopt, true);
             script::Step step;
             step.action = "locate";
             step.target = read.toJson();
             step.found = !found.matches.empty();
             if (step.found) step.match = found.matches.front();
             else step.why = found.why();
             step.screenshot = imageId;
             script::recordStep(step);
             if (found.matches.empty()) return Failure{json::array(), found.why()};
             return matches(found.matches);
           }),
  };
  addTargetOperations<screens::WebDriverDevice>(ops);
  addTargetOperations<screens::DesktopDevice>(ops);
  return ops;
}

}  // namespace vistrel::cli
