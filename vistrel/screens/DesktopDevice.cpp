#include "vistrel/screens/DesktopDevice.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "vistrel/image/ImageManager.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/Text.h"

namespace vistrel::screens {

using nlohmann::json;

namespace {

// The pointer moves in steps of about this many milliseconds during a timed move.
constexpr double kGlideStepMs = 16;

void sleepMs(double ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

std::optional<std::uint32_t> windowId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

DesktopDevice::DesktopDevice(std::unique_ptr<platform::X11Display> display, std::uint32_t window)
    : display_(std::move(display)), window_(window) {}

std::unique_ptr<DesktopDevice> DesktopDevice::open(const std::string& displayName,
                                                   const std::string& window) {
  std::string why;
  auto display = platform::X11Display::open(displayName, why);
  if (!display) {
    platform::logErr("desktop: " + why);
    return nullptr;
  }
  std::uint32_t target = 0;
  if (!window.empty()) {
    if (const auto id = windowId(window); id && display->windowRect(*id)) {
      target = *id;
    } else {
      for (const auto& w : display->windows()) {
        if (w.name == window) {
          target = w.id;
          break;
        }
      }
    }
    if (target == 0) {
      platform::logErr("desktop: no window " + window);
      return nullptr;
    }
  }
  return std::unique_ptr<DesktopDevice>(new DesktopDevice(std::move(display), target));
}

void DesktopDevice::close() { display_.reset(); }

std::optional<platform::ScreenRect> DesktopDevice::target() const {
  if (!display_) {
    platform::logErr("desktop: the device is closed");
    return std::nullopt;
  }
  if (window_ == 0) return display_->screen();
  const auto rect = display_->windowRect(window_);
  if (!rect) platform::logErr("desktop: the window is gone");
  return rect;
}

std::string DesktopDevice::screenshot() {
  const auto area = target();
  if (!area) return {};
  std::string why;
  const auto pixels = display_->capture(*area, why);
  if (!pixels) {
    platform::logErr("desktop: " + why);
    return {};
  }
  return image::ImageManager::sharedInstance().storeBgrx(pixels->data, pixels->width,
                                                         pixels->height, pixels->stride);
}

std::string DesktopDevice::windows() const {
  json list = json::array();
  if (!display_) {
    platform::logErr("desktop: the device is closed");
    return {};
  }
  for (const auto& w : display_->windows()) {
    list.push_back({{"height", w.rect.height},
                    {"id", w.id},
                    {"name", w.name},
                    {"width", w.rect.width},
                    {"x", w.rect.x},
                    {"y", w.rect.y}});
  }
  return list.dump();
}

std::string DesktopDevice::windowSize() const {
  const auto area = target();
  if (!area) return {};
  return json{{"height", area->height}, {"width", area->width}}.dump();
}

bool DesktopDevice::moveTo(double x, double y) {
  const auto area = target();
  if (!area) return false;
  // The point on the screen: X keeps the pointer on it (and its coordinates are 16 bits), so
  // a point off the screen would land somewhere else.
  const platform::ScreenRect screen = display_->screen();
  const double sx = area->x + std::round(x), sy = area->y + std::round(y);
  if (!std::isfinite(sx) || !std::isfinite(sy) || sx < 0 || sy < 0 || sx >= screen.width ||
      sy >= screen.height) {
    platform::logErr("desktop: the point (" + json(x).dump() + ", " + json(y).dump() +
                     ") is not on the screen");
    return false;
  }
  x_ = x;
  y_ = y;
  return display_->movePointer(int(sx), int(sy));
}

bool DesktopDevice::glide(double fromX, double fromY, double toX, double toY, double ms) {
  const int steps = std::max(1, int(std::ceil(std::max(0.0, ms) / kGlideStepMs)));
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps;
    if (!moveTo(fromX + (toX - fromX) * t, fromY + (toY - fromY) * t)) return false;
    if (i < steps) sleepMs(ms / steps);
  }
  return true;
}

bool DesktopDevice::perform(const touch::MultiTouchOrg& gesture) {
  if (const auto problem = touch::gestureProblem(gesture)) {
    platform::logErr("desktop: " + *problem);
    return false;
  }
  if (!target()) return false;
  const auto& fingers = {gesture.finger1, gesture.finger2, gesture.finger3, gesture.finger4,
                         gesture.finger5};
  const std::vector<touch::MultiTouch>* steps = nullptr;
  int used = 0;
  for (const auto& f : fingers) {
    if (f && !f->empty()) {
      ++used;
      steps = &*f;
    }
  }
  if (used != 1) {
    platform::logErr(used == 0 ? "desktop: the gesture moves no finger"
                               : "desktop: a desktop has one pointer; the gesture moves " +
                                     std::to_string(used) + " fingers");
    return false;
  }
  bool down = false, ok = true;
  for (const auto& s : *steps) {
    if (!s.action || *s.action > 3) continue;
    const double delay = s.delay ? double(*s.delay) : 0;
    if (*s.action == 3) {
      sleepMs(delay);
      continue;
    }
    if (!s.x || !s.y) continue;
    ok = glide(x_, y_, double(*s.x), double(*s.y), delay);
    if (!ok) break;
    if (*s.action == 0) ok = down = display_->button(1, true);
    if (*s.action == 1) {
      ok = display_->button(1, false);
      down = false;
    }
    if (!ok) break;
  }
  if (down) display_->button(1, false);  // the input state is released whatever happened
  return ok;
}

bool DesktopDevice::tap(double x, double y) { return longPress(x, y, 0); }

bool DesktopDevice::longPress(double x, double y, double ms) {
  for (const auto& problem : {touch::pointProblem(x, y), touch::durationProblem(ms)}) {
    if (!problem) continue;
    platform::logErr("desktop: " + *problem);
    return false;
  }
  return perform(touch::pressAt(x, y, ms));
}

bool DesktopDevice::swipe(double x1, double y1, double x2, double y2, double ms) {
  for (const auto& problem :
       {touch::pointProblem(x1, y1), touch::pointProblem(x2, y2), touch::durationProblem(ms)}) {
    if (!problem) continue;
    platform::logErr("desktop: " + *problem);
    return false;
  }
  return perform(touch::swipeFrom(x1, y1, x2, y2, ms));
}

bool DesktopDevice::move(double x, double y) { return moveTo(x, y); }

bool DesktopDevice::press(int button) { return target() && display_->button(button, true); }

bool DesktopDevice::release(int button) { return target() && display_->button(button, false); }

bool DesktopDevice::type(const std::string& text) {
  // The keys go to whatever has the focus: only while the target is there.
  if (!target()) return false;
  if (!display_->typeText(text)) {
    platform::logErr("desktop: a character of the text has no key on this keyboard");
    return false;
  }
  return true;
}

bool DesktopDevice::key(const std::string& name) {
  if (!target()) return false;
  if (!display_->key(name)) {
    platform::logErr("desktop: no key " + name);
    return false;
  }
  return true;
}

}  // namespace vistrel::screens
