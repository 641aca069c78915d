#include "vistrel/touch/MultiTouch.h"
#include "vistrel/platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vistrel::touch {
namespace {

using nlohmann::json;

constexpr const char* kFingerKeys[] = {"finger1", "finger2", "finger3", "finger4", "finger5"};

// An integer member: absent or null leaves it absent; anything but an integral number in the
// 64-bit range fails.
bool readInteger(const json& object, const char* key, std::optional<std::int64_t>& field) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (found->is_number_unsigned()) {
    const auto u = found->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    field = static_cast<std::int64_t>(u);
    return true;
  }
  if (found->is_number_integer()) {
    field = found->get<std::int64_t>();
    return true;
  }
  if (found->is_number_float()) {
    const double d = found->get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
      field = static_cast<std::int64_t>(d);
      return true;
    }
  }
  return false;
}

std::optional<MultiTouch> decodeStep(const json& value) {
  if (!value.is_object()) return std::nullopt;
  MultiTouch step;
  if (!readInteger(value, "action", step.action) || !readInteger(value, "x", step.x) ||
      !readInteger(value, "y", step.y) || !readInteger(value, "pointer", step.pointer) ||
      !readInteger(value, "delay", step.delay)) {
    return std::nullopt;
  }
  return step;
}

std::optional<MultiTouchOrg> decodeGesture(const json& parsed) {
  if (!parsed.is_object()) return std::nullopt;
  MultiTouchOrg gesture;
  std::optional<std::vector<MultiTouch>>* fingers[] = {
      &gesture.finger1, &gesture.finger2, &gesture.finger3, &gesture.finger4, &gesture.finger5};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto found = parsed.find(kFingerKeys[i]);
    if (found == parsed.end() || found->is_null()) continue;
    if (!found->is_array()) return std::nullopt;
    std::vector<MultiTouch> steps;
    for (const auto& value : *found) {
      auto step = decodeStep(value);
      if (!step) return std::nullopt;
      steps.push_back(*step);
    }
    *fingers[i] = std::move(steps);
  }
  return gesture;
}

}  // namespace

const std::optional<std::vector<MultiTouch>>& MultiTouchOrg::finger(int number) const {
  switch (number) {
    case 1:
      return finger1;
    case 2:
      return finger2;
    case 3:
      return finger3;
    case 4:
      return finger4;
    default:
      return finger5;
  }
}

std::optional<MultiTouchOrg> MultiTouchOrg::decode(std::string_view text) {
  if (!platform::jsonDepthAllowed(text, "gesture")) return std::nullopt;
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return decodeGesture(parsed);
}

json MultiTouchOrg::toJson() const {
  json out = json::object();
  for (int n = 1; n <= 5; ++n) {
    const auto& steps = finger(n);
    if (!steps) continue;
    json list = json::array();
    for (const auto& s : *steps) {
      json step = json::object();
      if (s.action) step["action"] = *s.action;
      if (s.x) step["x"] = *s.x;
      if (s.y) step["y"] = *s.y;
      if (s.pointer) step["pointer"] = *s.pointer;
      if (s.delay) step["delay"] = *s.delay;
      list.push_back(std::move(step));
    }
    out[kFingerKeys[n - 1]] = std::move(list);
  }
  return out;
}

std::optional<std::string> gestureProblem(const MultiTouchOrg& gesture) {
  for (int n = 1; n <= 5; ++n) {
    const auto& steps = gesture.finger(n);
    if (!steps) continue;
    std::int64_t total = 0;
    for (const auto& s : *steps) {
      const std::int64_t delay = s.delay.value_or(0);
      if (delay < 0 || delay > kMaxGestureMs) {
        return "finger" + std::to_string(n) + " has a delay of " + std::to_string(delay) +
               " ms (0 to " + std::to_string(kMaxGestureMs) + " ms allowed)";
      }
      total += delay;
      if (total > kMaxGestureMs) {
        return "the delays of finger" + std::to_string(n) + " add up to more than " +
               std::to_string(kMaxGestureMs) + " ms";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> durationProblem(double ms) {
  if (!std::isfinite(ms) || ms < 0 || ms > double(kMaxGestureMs)) {
    return "a duration of " + nlohmann::json(ms).dump() + " ms (0 to " +
           std::to_string(kMaxGestureMs) + " ms allowed)";
  }
  return std::nullopt;
}

std::optional<std::string> pointProblem(double x, double y) {
  constexpr double kLargest = 1e15;  // well inside the 64-bit range, far outside any screen
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLargest ||
      std::fabs(y) > kLargest) {
    return "the point (" + nlohmann::json(x).dump() + ", " + nlohmann::json(y).dump() +
           ") is no place on a screen";
  }
  return std::nullopt;
}

namespace {

MultiTouch step(std::int64_t action, double x, double y, double delay) {
  MultiTouch t;
  t.action = action;
  t.x = std::llround(x);
  t.y = std::llround(y);
  t.delay = std::llround(std::max(0.0, delay));
  return t;
}

}  // namespace

MultiTouchOrg pressAt(double x, double y, double ms) {
  MultiTouchOrg gesture;
  gesture.finger1 = {step(0, x, y, 0)};
  if (ms >= 1) gesture.finger1->push_back(step(3, x, y, ms));
  gesture.finger1->push_back(step(1, x, y, 0));
  return gesture;
}

MultiTouchOrg swipeFrom(double x1, double y1, double x2, double y2, double ms) {
  MultiTouchOrg gesture;
  gesture.finger1 = {step(0, x1, y1, 0), step(2, x2, y2, ms), step(1, x2, y2, 0)};
  return gesture;
}

}  // namespace vistrel::touch
