#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vistrel/script/Locate.h"

namespace vistrel::screens {
class WebDriverDevice;
class DesktopDevice;
}  // namespace vistrel::screens

namespace vistrel::script {

/// A screen the script layer looks at and acts on, in screenshot pixels.
class Device {
 public:
  virtual ~Device() = default;
  /// A fresh screenshot stored in the image registry: its id, or "" (lastError says why).
  virtual std::string screenshot() = 0;
  virtual bool tap(double x, double y) = 0;
  virtual bool longPress(double x, double y, double ms) = 0;
  virtual bool swipe(double x1, double y1, double x2, double y2, double ms) = 0;
  /// The device's element tree loaded for node targets; absent when it has none or it cannot be
  /// read (lastError says why).
  virtual std::optional<ElementTree> elementTree() = 0;
  /// Why the last operation failed.
  virtual std::string lastError() const = 0;
};

/// The script layer's view of a WebDriver session (its page source read for node targets).
std::unique_ptr<Device> deviceOf(screens::WebDriverDevice& device);
/// The script layer's view of an X11 desktop (no element tree).
std::unique_ptr<Device> deviceOf(screens::DesktopDevice& device);

}  // namespace vistrel::script
