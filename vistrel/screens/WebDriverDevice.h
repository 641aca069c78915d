#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "vistrel/platform/HttpTransport.h"
#include "vistrel/touch/MultiTouch.h"

namespace vistrel::screens {

/// Why a WebDriver exchange failed: the HTTP status (0 when no answer came), the W3C error code
/// ("no such window", "invalid session id", ...; empty for a failure of the transport or of the
/// answer's form) and the message.
struct WebDriverError {
  long status = 0;
  std::string code;
  std::string message;

  /// One line: "HTTP 404, no such window: message", "no answer: message".
  std::string text() const;
  /// No server answered (refused, unreachable, past the time limit, redirected away).
  bool unreachable() const { return status == 0 && code.empty(); }
};

/// A screen behind a W3C WebDriver endpoint: a browser driver, a phone automation server or a
/// grid hub. Screenshots go into the image registry, page sources into the element-tree store,
/// and gestures given in screenshot pixels are performed as pointer actions. Every exchange has
/// the device's time limit and goes over one kept connection, never following a redirect to
/// another origin; a failure (no server, a refused session, a session gone, an error status) is
/// a failure value, its reason kept as `lastError()` and written as one line on standard error,
/// never retried. One device may be used from several threads; its exchanges take turns.
class WebDriverDevice {
 public:
  /// How a device reaches its server: one exchange, or absent with the reason in `why`. By
  /// default a kept HTTP connection; a recorded exchange serves as well (the fuzz target's).
  using Transport = std::function<std::optional<platform::HttpResponse>(
      const platform::HttpRequest& request, std::string* why)>;

  /// Starts a session from a capabilities JSON text: the whole new-session body
  /// ({"capabilities": ...}), its {"alwaysMatch": ...} part, or the capabilities that must match;
  /// absent (with the reason in `why`) when the server refuses or cannot be reached.
  static std::unique_ptr<WebDriverDevice> create(const std::string& endpoint,
                                                 const std::string& capabilities,
                                                 double timeoutMs = kDefaultTimeoutMs,
                                                 WebDriverError* why = nullptr);
  /// Works in an existing session; closing does not end it. Absent for a session id that is
  /// empty, "." or ".." (no escaping makes those a safe path segment) or that does not answer.
  static std::unique_ptr<WebDriverDevice> attach(const std::string& endpoint,
                                                 const std::string& sessionId,
                                                 double timeoutMs = kDefaultTimeoutMs,
                                                 WebDriverError* why = nullptr);
  /// The same over a transport of the caller's, the endpoint only naming the URLs it is asked for.
  static std::unique_ptr<WebDriverDevice> create(Transport transport, const std::string& endpoint,
                                                 const std::string& capabilities,
                                                 WebDriverError* why = nullptr);
  static std::unique_ptr<WebDriverDevice> attach(Transport transport, const std::string& endpoint,
                                                 const std::string& sessionId,
                                                 WebDriverError* why = nullptr);
  ~WebDriverDevice();
  WebDriverDevice(const WebDriverDevice&) = delete;
  WebDriverDevice& operator=(const WebDriverDevice&) = delete;

  static constexpr double kDefaultTimeoutMs = 30000;

  const std::string& sessionId() const { return session_; }
  const std::string& endpoint() const { return endpoint_; }
  /// The failure of the last operation that failed (kept until another fails).
  std::optional<WebDriverError> lastError() const;

  /// Screenshot pixels per point of the pointer coordinates: for a browser the screenshot's width
  /// over the layout viewport's (pointers are placed in its CSS pixels, also on a zoomed-out
  /// phone page), elsewhere over the window rectangle's (points on iOS, pixels on Android).
  /// Absent when it cannot be measured or the server's sizes are not finite, positive and within
  /// the image limits.
  std::optional<double> scale();
  /// Screenshot pixels per unit of the page source's geometry (the pointer's units: a browser
  /// page's CSS pixels, iOS points, Android pixels).
  std::optional<double> sourceScale();
  /// Whether the session runs scripts in a page (a browser).
  bool browser();

  /// Opens a URL in the session (browsers); false on failure.
  bool navigate(const std::string& url);
  /// Runs a script in the page (browsers): its value as JSON text, or "" on failure.
  std::string execute(const std::string& script);
  /// The endpoint's screenshot stored like addImage (pixel or matrix form by matrix mode): its id,
  /// or "" on failure.
  std::string screenshot();
  /// The page source as the server writes it; absent on failure.
  std::optional<std::string> rawPageSource();
  /// The page source loaded as the element-tree document of `threadId`, every element described
  /// in the engine's attribute vocabulary (node/PageSource.h), a browser page with the rectangles
  /// its elements have on screen; false on failure.
  bool pageSource(const std::string& threadId);
  /// Performs a gesture record (keys "finger1".."finger5", positions in screenshot pixels), then
  /// releases the input state. Delays beyond touch::kMaxGestureMs are refused.
  bool perform(const touch::MultiTouchOrg& gesture);
  bool tap(double x, double y);
  bool longPress(double x, double y, double ms);
  bool swipe(double x1, double y1, double x2, double y2, double ms);
  /// Types the text as key actions, a slice at a time; on a failure the reason says how many
  /// characters were typed.
  bool type(const std::string& text);
  /// The window's size in screenshot pixels as {"height":H,"width":W}; "" on failure.
  std::string windowSize();
  /// Ends the session when this device started it; true when nothing was left to end. Every
  /// later operation fails.
  bool close();
  bool closed() const;

 private:
  enum class Command;
  WebDriverDevice(std::string endpoint, std::string session, bool owned, double timeoutMs,
                  Transport transport);
  // One command of the table: the "value" of its answer, or absent with the reason kept.
  std::optional<nlohmann::json> command(Command which, const std::optional<nlohmann::json>& body,
                                        double timeoutMs = 0);
  std::optional<nlohmann::json> commandText(Command which, const std::optional<std::string>& body,
                                            double timeoutMs = 0);
  // The command without recording a failure: absent and `why` filled when it fails.
  std::optional<nlohmann::json> tryCommand(Command which, const std::optional<std::string>& body,
                                           double timeoutMs, WebDriverError& why);
  static std::unique_ptr<WebDriverDevice> start(Transport transport, const std::string& endpoint,
                                                const std::string& capabilities, double timeoutMs,
                                                WebDriverError* why);
  static std::unique_ptr<WebDriverDevice> join(Transport transport, const std::string& endpoint,
                                               const std::string& sessionId, double timeoutMs,
                                               WebDriverError* why);
  bool fail(WebDriverError error);
  // Measures the scales once per screenshot width.
  bool measure();

  std::string endpoint_;
  std::string session_;
  bool owned_;
  double timeoutMs_;
  Transport transport_;

  mutable std::mutex state_;  // everything below
  bool closed_ = false;
  std::optional<WebDriverError> lastError_;
  std::optional<double> scale_;
  std::optional<bool> browser_;
  int scaledWidth_ = 0;  // the screenshot width the scales were measured with
  struct Viewport {
    double width = 0, height = 0;
  };
  Viewport viewport_;  // in pointer units, times scale_ the screen in pixels
};

/// One exchange with a WebDriver server outside a session (its /status, for example): the
/// "value" of the answer, or absent with the reason in `why`.
std::optional<nlohmann::json> webDriverRequest(const std::string& method, const std::string& url,
                                               const std::optional<nlohmann::json>& body,
                                               double timeoutMs, WebDriverError* why = nullptr);

}  // namespace vistrel::screens
