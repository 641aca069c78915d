#pragma once

#include <memory>
#include <string>

#include "vistrel/platform/X11Display.h"
#include "vistrel/touch/MultiTouch.h"

namespace vistrel::screens {

/// An X11 desktop: the whole screen or one window captured into the image registry, and the
/// pointer and keyboard driven through XTest. Positions are in the captured pixels (relative to
/// the window when one is the target) and must lie on the screen. A gesture has one finger: the
/// desktop has one pointer. Failures write their reason as one line on standard error; after
/// `close` (or once the target window is gone) every operation fails.
class DesktopDevice {
 public:
  /// Opens the display (empty: $DISPLAY) aimed at the whole screen (empty `window`) or at one
  /// window, given by its id (decimal or 0x hexadecimal) or by its name. Absent, with one line on
  /// standard error, when there is no display or no such window.
  static std::unique_ptr<DesktopDevice> open(const std::string& display, const std::string& window);

  /// The target's pixels stored like addImage (pixel or matrix form by matrix mode): the id, or
  /// "" on failure.
  std::string screenshot();
  /// Every named window as [{"height","id","name","width","x","y"}].
  std::string windows() const;
  /// The target's size as {"height":H,"width":W}.
  std::string windowSize() const;

  bool perform(const touch::MultiTouchOrg& gesture);
  bool tap(double x, double y);
  bool longPress(double x, double y, double ms);
  bool swipe(double x1, double y1, double x2, double y2, double ms);
  bool move(double x, double y);
  /// Presses or releases a pointer button (1 left, 2 middle, 3 right).
  bool press(int button);
  bool release(int button);
  bool type(const std::string& text);
  /// A named key (Return, Tab, Escape, BackSpace, arrows, F1..F12, ...) or one character.
  bool key(const std::string& name);

  bool sharedMemory() const { return display_ && display_->sharedMemory(); }
  /// Releases the display connection; every later operation fails.
  void close();
  bool closed() const { return !display_; }

 private:
  DesktopDevice(std::unique_ptr<platform::X11Display> display, std::uint32_t window);
  // The target's rectangle on the screen now (a window may have moved).
  std::optional<platform::ScreenRect> target() const;
  bool moveTo(double x, double y);
  // Moves the pointer there over `ms` milliseconds, in small steps.
  bool glide(double fromX, double fromY, double toX, double toY, double ms);

  std::unique_ptr<platform::X11Display> display_;
  std::uint32_t window_;  // 0: the whole screen
  double x_ = 0, y_ = 0;  // where the pointer was last put, in target pixels
};

}  // namespace vistrel::screens
