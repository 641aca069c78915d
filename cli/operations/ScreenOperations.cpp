// The devices: a WebDriver endpoint and an X11 desktop, each an object behind a handle.

#include "cli/operations/Devices.h"

namespace vistrel::cli {


namespace {

using screens::DesktopDevice;
using screens::WebDriverDevice;
using Text = const std::string&;

// A device made, or null with the reason.
Result made(std::unique_ptr<WebDriverDevice> device, const screens::WebDriverError& why) {
  if (!device) return Failure{nullptr, why.text()};
  return makeHandle(std::shared_ptr<WebDriverDevice>(std::move(device)));
}

double timeLimit(double ms) { return ms > 0 ? ms : WebDriverDevice::kDefaultTimeoutMs; }

// The operations both devices share, acting in screenshot pixels.
template <typename Device>
void addActions(std::vector<Operation>& ops) {
  const std::string cls = HandleClass<Device>::name;
  ops.push_back(bind(cls + ".screenshot", {"device"},
                     "the screen stored like addImage: its id, or \"\"",
                     [](Device& d) { return d.screenshot(); }));
  ops.push_back(bind(cls + ".perform", {"device", "gesture"},
                     "performs a gesture {\"finger1\": [...], ...} given in screenshot pixels",
                     [](Device& d, const JsonText& gesture) {
                       const auto decoded = touch::MultiTouchOrg::decode(gesture.text);
                       return decoded && d.perform(*decoded);
                     }));
  ops.push_back(bind(cls + ".tap", {"device", "x", "y"}, "taps at the point",
                     [](Device& d, double x, double y) { return d.tap(x, y); }));
  ops.push_back(bind(cls + ".longPress", {"device", "x", "y", "ms"},
                     "presses at the point for ms milliseconds",
                     [](Device& d, double x, double y, double ms) { return d.longPress(x, y, ms); }));
  ops.push_back(bind(cls + ".swipe", {"device", "x1", "y1", "x2", "y2", "ms"},
                     "presses at the first point, moves to the second over ms milliseconds, "
                     "releases",
                     [](Device& d, double x1, double y1, double x2, double y2, double ms) {
                       return d.swipe(x1, y1, x2, y2, ms);
                     }));
  ops.push_back(bind(cls + ".type", {"device", "text"}, "types the text with the keyboard",
                     [](Device& d, Text text) { return d.type(text); }));
  ops.push_back(bind(cls + ".windowSize", {"device"},
                     "{\"height\",\"width\"} in screenshot pixels, or \"\"",
                     [](Device& d) { return d.windowSize(); }));
}

}  // namespace

std::vector<Operation> screenOperations() {
  std::vector<Operation> ops = {
      bind("WebDriverDevice.create", {"endpoint", "capabilities", "timeoutMs"},
           "a new session on a W3C WebDriver endpoint (a browser driver, a phone automation "
           "server, a grid hub) from capabilities (JSON); every exchange is limited to timeoutMs "
           "(0: 30 s); null with the reason when the server refuses or cannot be reached",
           [](Text endpoint, const JsonText& capabilities, double timeoutMs) {
             screens::WebDriverError why;
             auto device =
                 WebDriverDevice::create(endpoint, capabilities.text, timeLimit(timeoutMs), &why);
             return made(std::move(device), why);
           }),
      bind("WebDriverDevice.attach", {"endpoint", "sessionId", "timeoutMs"},
           "works in an existing session (closing does not end it); null with the reason when "
           "it does not answer",
           [](Text endpoint, Text session, double timeoutMs) {
             screens::WebDriverError why;
             auto device = WebDriverDevice::attach(endpoint, session, timeLimit(timeoutMs), &why);
             return made(std::move(device), why);
           }),
      bind("WebDriverDevice.navigate", {"device", "url"}, "opens the URL in the session (browsers)",
           [](WebDriverDevice& d, Text url) { return d.navigate(url); }),
      bind("WebDriverDevice.execute", {"device", "script"},
           "runs a script in the page (browsers): its value as JSON text, or \"\"",
           [](WebDriverDevice& d, Text script) { return d.execute(script); }),
      bind("WebDriverDevice.pageSource", {"device", "threadId"},
           "the page source loaded as the element-tree document of the thread id, every element "
           "with its bounds (a browser page's too) in the engine's attributes beside the "
           "server's own; \"ok\" or \"\"",
           [](WebDriverDevice& d, Text thread) {
             return std::string(d.pageSource(thread) ? "ok" : "");
           }),
      bind("WebDriverDevice.scale", {"device"},
           "screenshot pixels per pointer point, as text; \"\" when it cannot be measured",
           [](WebDriverDevice& d) {
             const auto s = d.scale();
             return s ? nlohmann::json(*s).dump() : std::string();
           }),
      bind("WebDriverDevice.sessionId", {"device"}, "the session id",
           [](WebDriverDevice& d) { return d.sessionId(); }),
      bindClosing("WebDriverDevice.close", {"device"},
                  "ends the session it started (not one it attached to) and releases the handle",
                  [](WebDriverDevice& d) { return d.close(); }),
      bind("DesktopDevice.open", {"display", "window"},
           "an X11 display (null: $DISPLAY) aimed at the whole screen (null) or at one window by "
           "id or name; null when there is no display or no such window",
           [](const std::optional<std::string>& display,
              const std::optional<std::string>& window) -> Result {
             auto device = DesktopDevice::open(display.value_or(""), window.value_or(""));
             if (!device) return std::monostate{};
             return makeHandle(std::shared_ptr<DesktopDevice>(std::move(device)));
           }),
      bind("DesktopDevice.windows", {"device"},
           "every named window as [{\"height\",\"id\",\"name\",\"width\",\"x\",\"y\"}]",
           [](DesktopDevice& d) { return d.windows(); }),
      bind("DesktopDevice.move", {"device", "x", "y"}, "moves the pointer",
           [](DesktopDevice& d, double x, double y) { return d.move(x, y); }),
      bind("DesktopDevice.press", {"device", "button"},
           "presses a pointer button (1 left, 2 middle, 3 right)",
           [](DesktopDevice& d, std::int64_t button) {
             return button >= 1 && button <= 9 && d.press(static_cast<int>(button));
           }),
      bind("DesktopDevice.release", {"device", "button"}, "releases a pointer button",
           [](DesktopDevice& d, std::int64_t button) {
             return button >= 1 && button <= 9 && d.release(static_cast<int>(button));
           }),
      bind("DesktopDevice.key", {"device", "name"},
           "presses and releases a key: Return, Tab, Escape, BackSpace, Delete, Left, Right, Up, "
           "Down, Home, End, Page_Up, Page_Down, F1..F12, space, or one character",
           [](DesktopDevice& d, Text name) { return d.key(name); }),
      bindClosing("DesktopDevice.close", {"device"},
                  "releases the display connection and the handle",
                  [](DesktopDevice& d) {
                    d.close();
                    return true;
                  }),
  };
  addActions<WebDriverDevice>(ops);
  addActions<DesktopDevice>(ops);
  return ops;
}

}  // namespace vistrel::cli
