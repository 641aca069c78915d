#include "vistrel/script/Waits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "vistrel/image/ImageManager.h"

namespace vistrel::script {

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

bool needsTree(const Target& t) {
  if (t.kind == Target::Kind::node) return true;
  return std::any_of(t.any.begin(), t.any.end(), needsTree);
}

bool hasColour(const Target& t) {
  if (t.kind == Target::Kind::colour) return true;
  return std::any_of(t.any.begin(), t.any.end(), hasColour);
}

double bounded(double ms) { return std::isfinite(ms) ? std::clamp(ms, 0.0, kMaxWaitMs) : 0; }

struct Recorded {
  std::mutex lock;
  std::shared_ptr<Recorder> recorder;
};

Recorded& recorded() {
  static Recorded* r = new Recorded();  // lives to the end of the process
  return *r;
}

// Looks until the target is there (or, with `gone`, no longer there) or the time is up. The last
// screenshot stays stored in the outcome (see `finish`).
Outcome look(Device& device, const Target& target, const Wait& wait, bool gone) {
  auto& registry = image::ImageManager::sharedInstance();
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double, std::milli>(bounded(wait.timeoutMs));
  const auto interval = std::chrono::duration<double, std::milli>(bounded(wait.intervalMs));
  Outcome out;
  std::optional<std::uint64_t> searched;  // the fingerprint of the last screen searched
  bool done = false;
  while (true) {
    const auto lookStarted = Clock::now();
    const std::string shot = device.screenshot();
    if (shot.empty()) {
      out.failure = "no screenshot: " + device.lastError();
      break;
    }
    ++out.looks;
    if (!out.screenshot.empty()) registry.recycleImage(out.screenshot);
    out.screenshot = shot;
    const auto print = registry.fingerprint(shot);
    // The same screen as the last one searched: its answer stands (unless elements are read,
    // which may change without a pixel changing).
    if (!(print && searched == print) || needsTree(target)) {
      std::optional<ElementTree> tree;
      if (needsTree(target)) {
        tree = device.elementTree();
        if (!tree) {
          out.failure = "no element tree: " + device.lastError();
          break;
        }
      }
      out.last = locate(shot, target, 1, tree, false);
      searched = print;
    }
    done = gone ? out.last.matches.empty() : !out.last.matches.empty();
    if (done || Clock::now() >= deadline) break;
    const auto next = lookStarted + interval;
    if (next > Clock::now()) std::this_thread::sleep_until(std::min(next, deadline));
  }
  if (done && !gone) out.match = out.last.matches.front();
  if (gone && !done && !out.last.matches.empty()) out.match = out.last.matches.front();
  // A colour not found: how near the nearest pixel came (one more look at the last screen).
  if (!done && out.failure.empty() && !gone && hasColour(target)) {
    out.last = locate(out.screenshot, target, 1, std::nullopt, true);
  }
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return out;
}

// Records the step and releases the last screenshot unless the caller keeps it (a failure's).
Outcome finish(Outcome out, const Target& target, const char* action, bool succeeded, bool keep) {
  Step step;
  step.action = action;
  step.target = target.toJson();
  step.found = succeeded;
  step.match = out.match;
  if (!succeeded) step.why = out.why();
  step.screenshot = out.screenshot;
  step.ms = out.ms;
  recordStep(step);
  if (succeeded || !keep) {
    if (!out.screenshot.empty()) image::ImageManager::sharedInstance().recycleImage(out.screenshot);
    out.screenshot.clear();
  }
  return out;
}

}  // namespace

json Outcome::why() const {
  json out = last.why();
  if (!failure.empty()) out["reason"] = failure;
  if (!screenshot.empty()) out["screenshot"] = screenshot;
  out["looks"] = looks;
  return out;
}

Outcome find(Device& device, const Target& target, const Wait& wait, bool keep) {
  Outcome out = look(device, target, wait, false);
  const bool found = out.match.has_value();
  return finish(std::move(out), target, wait.timeoutMs > 0 ? "wait" : "find", found, keep);
}

std::vector<Match> findAll(Device& device, const Target& target, std::string* failure) {
  auto& registry = image::ImageManager::sharedInstance();
  const std::string shot = device.screenshot();
  if (shot.empty()) {
    if (failure) *failure = "no screenshot: " + device.lastError();
    return {};
  }
  std::optional<ElementTree> tree;
  if (needsTree(target)) {
    tree = device.elementTree();
    if (!tree) {
      if (failure) *failure = "no element tree: " + device.lastError();
      registry.recycleImage(shot);
      return {};
    }
  }
  Search found = locate(shot, target, 0, tree, false);
  registry.recycleImage(shot);
  return std::move(found.matches);
}

Outcome waitGone(Device& device, const Target& target, const Wait& wait) {
  Outcome out = look(device, target, wait, true);
  if (out.match) out.last.reason = "still there after " + std::to_string(int(out.ms)) + " ms";
  const bool gone = !out.match && out.failure.empty();
  return finish(std::move(out), target, "waitGone", gone, true);
}

Outcome tapOn(Device& device, const Target& target, const Wait& wait) {
  Outcome out = look(device, target, wait, false);
  if (out.match && !device.tap(out.match->centerX(), out.match->centerY())) {
    out.failure = "the tap failed: " + device.lastError();
    out.match.reset();
  }
  const bool tapped = out.match.has_value();
  return finish(std::move(out), target, "tap", tapped, true);
}

Outcome longPressOn(Device& device, const Target& target, const Wait& wait, double ms) {
  Outcome out = look(device, target, wait, false);
  if (out.match && !device.longPress(out.match->centerX(), out.match->centerY(), ms)) {
    out.failure = "the press failed: " + device.lastError();
    out.match.reset();
  }
  const bool pressed = out.match.has_value();
  return finish(std::move(out), target, "longPress", pressed, true);
}

std::shared_ptr<Recorder> setRecorder(std::shared_ptr<Recorder> recorder) {
  auto& r = recorded();
  const std::lock_guard hold(r.lock);
  return std::exchange(r.recorder, std::move(recorder));
}

void recordStep(const Step& step) {
  std::shared_ptr<Recorder> recorder;
  {
    auto& r = recorded();
    const std::lock_guard hold(r.lock);
    recorder = r.recorder;
  }
  if (recorder) recorder->record(step);
}

}  // namespace vistrel::script
