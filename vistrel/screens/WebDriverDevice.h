#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vistrel/touch/MultiTouch.h"

namespace vistrel::screens {

/// A screen behind a W3C WebDriver endpoint: a browser driver, a phone automation server or a
/// grid hub. Screenshots go into the image registry, page sources into the element-tree store,
/// and gestures given in screenshot pixels are performed as pointer actions. Every exchange has
/// the device's time limit; a failure (no server, a refused session, a session gone, an error
/// status) is a failure value with one line on standard error, never retried.
class WebDriverDevice {
 public:
  /// Starts a session from a capabilities JSON text: the whole new-session body
  /// ({"capabilities": ...}), its {"alwaysMatch": ...} part, or the capabilities that must match;
  /// absent when the server refuses or cannot be reached.
  static std::unique_ptr<WebDriverDevice> create(const std::string& endpoint,
                                                 const std::string& capabilities,
                                                 double timeoutMs = kDefaultTimeoutMs);
  /// Works in an existing session; closing does not end it.
  static std::unique_ptr<WebDriverDevice> attach(const std::string& endpoint,
                                                 const std::string& sessionId,
                                                 double timeoutMs = kDefaultTimeoutMs);
  ~WebDriverDevice();
  WebDriverDevice(const WebDriverDevice&) = delete;
  WebDriverDevice& operator=(const WebDriverDevice&) = delete;

  static constexpr double kDefaultTimeoutMs = 30000;

  const std::string& sessionId() const { return session_; }
  /// Screenshot pixels per point of the pointer coordinates (the page's CSS pixels for a
  /// browser): the screenshot's width over the viewport's width where the server runs scripts,
  /// over the window rectangle's width otherwise. Absent when it cannot be measured.
  std::optional<double> scale();

  /// Opens a URL in the session (browsers); false on failure.
  bool navigate(const std::string& url);
  /// Runs a script in the page (browsers): its value as JSON text, or "" on failure.
  std::string execute(const std::string& script);
  /// The endpoint's screenshot stored like addImage (pixel or matrix form by matrix mode): its id,
  /// or "" on failure.
  std::string screenshot();
  /// The page source loaded as the element-tree document of `threadId`: "ok", or "" on failure.
  std::string pageSource(const std::string& threadId);
  /// Performs a gesture record (keys "finger1".."finger5", positions in screenshot pixels), then
  /// releases the input state.
  bool perform(const touch::MultiTouchOrg& gesture);
  bool tap(double x, double y);
  bool longPress(double x, double y, double ms);
  bool swipe(double x1, double y1, double x2, double y2, double ms);
  /// Types the text as key actions.
  bool type(const std::string& text);
  /// The window's size in screenshot pixels as {"height":H,"width":W}; "" on failure.
  std::string windowSize();
  /// Ends the session when this device started it; true when nothing was left to end.
  bool close();

 private:
  WebDriverDevice(std::string endpoint, std::string session, bool owned, double timeoutMs);

  std::string endpoint_;
  std::string session_;
  bool owned_;
  bool closed_ = false;
  double timeoutMs_;
  std::optional<double> scale_;
  int scaledWidth_ = 0;  // the screenshot width the scale was measured with
};

}  // namespace vistrel::screens
