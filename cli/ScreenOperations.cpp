// Operations of the devices: a WebDriver endpoint and an X11 desktop, each an object behind a
// handle.

#include "cli/Operations.h"
#include "vistrel/screens/DesktopDevice.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace vistrel::cli {
namespace {

using K = ArgKind;

Result textOrFailure(std::string text) { return text; }

// The operations both devices share, acting in screenshot pixels.
template <typename Device>
void addActions(std::vector<Operation>& ops, const std::string& cls) {
  ops.push_back({cls + ".screenshot",
                 {{"device", K::handle, cls}},
                 "the screen stored like addImage: its id, or \"\"",
                 [](const Arguments& x) -> Result { return x.object<Device>(0).screenshot(); }});
  ops.push_back({cls + ".perform",
                 {{"device", K::handle, cls}, {"gesture", K::text}},
                 "performs a gesture {\"finger1\": [...], ...} given in screenshot pixels",
                 [](const Arguments& x) -> Result {
                   const auto gesture = touch::MultiTouchOrg::decode(x.text(1));
                   return gesture && x.object<Device>(0).perform(*gesture);
                 }});
  ops.push_back(
      {cls + ".tap",
       {{"device", K::handle, cls}, {"x", K::real}, {"y", K::real}},
       "taps at the point",
       [](const Arguments& x) -> Result { return x.object<Device>(0).tap(x.real(1), x.real(2)); }});
  ops.push_back({cls + ".longPress",
                 {{"device", K::handle, cls}, {"x", K::real}, {"y", K::real}, {"ms", K::real}},
                 "presses at the point for ms milliseconds",
                 [](const Arguments& x) -> Result {
                   return x.object<Device>(0).longPress(x.real(1), x.real(2), x.real(3));
                 }});
  ops.push_back({cls + ".swipe",
                 {{"device", K::handle, cls},
                  {"x1", K::real},
                  {"y1", K::real},
                  {"x2", K::real},
                  {"y2", K::real},
                  {"ms", K::real}},
                 "presses at the first point, moves to the second over ms milliseconds, releases",
                 [](const Arguments& x) -> Result {
                   return x.object<Device>(0).swipe(x.real(1), x.real(2), x.real(3), x.real(4),
                                                    x.real(5));
                 }});
  ops.push_back({cls + ".type",
                 {{"device", K::handle, cls}, {"text", K::text}},
                 "types the text with the keyboard",
                 [](const Arguments& x) -> Result { return x.object<Device>(0).type(x.text(1)); }});
  ops.push_back({cls + ".windowSize",
                 {{"device", K::handle, cls}},
                 "{\"height\",\"width\"} in screenshot pixels, or \"\"",
                 [](const Arguments& x) -> Result { return x.object<Device>(0).windowSize(); }});
}

}  // namespace

std::vector<Operation> screenOperations() {
  using screens::DesktopDevice;
  using screens::WebDriverDevice;
  const std::string web = "WebDriverDevice", desktop = "DesktopDevice";
  std::vector<Operation> ops = {
      {"WebDriverDevice.create",
       {{"endpoint", K::text}, {"capabilities", K::text}, {"timeoutMs", K::real}},
       "a new session on a W3C WebDriver endpoint (a browser driver, a phone automation server, "
       "a grid hub) from a capabilities JSON text; every exchange is limited to timeoutMs (0: 30 "
       "s); null when the server refuses or cannot be reached",
       [web](const Arguments& x) -> Result {
         auto device =
             WebDriverDevice::create(x.text(0), x.text(1), x.real(2) > 0 ? x.real(2) : 30000);
         if (!device) return std::monostate{};
         return makeHandle(web, std::shared_ptr<WebDriverDevice>(std::move(device)));
       }},
      {"WebDriverDevice.attach",
       {{"endpoint", K::text}, {"sessionId", K::text}, {"timeoutMs", K::real}},
       "works in an existing session (closing does not end it); null when it does not answer",
       [web](const Arguments& x) -> Result {
         auto device =
             WebDriverDevice::attach(x.text(0), x.text(1), x.real(2) > 0 ? x.real(2) : 30000);
         if (!device) return std::monostate{};
         return makeHandle(web, std::shared_ptr<WebDriverDevice>(std::move(device)));
       }},
      {"WebDriverDevice.navigate",
       {{"device", K::handle, web}, {"url", K::text}},
       "opens the URL in the session (browsers)",
       [](const Arguments& x) -> Result {
         return x.object<WebDriverDevice>(0).navigate(x.text(1));
       }},
      {"WebDriverDevice.execute",
       {{"device", K::handle, web}, {"script", K::text}},
       "runs a script in the page (browsers): its value as JSON text, or \"\"",
       [](const Arguments& x) -> Result {
         return x.object<WebDriverDevice>(0).execute(x.text(1));
       }},
      {"WebDriverDevice.pageSource",
       {{"device", K::handle, web}, {"threadId", K::text}},
       "the page source loaded as the element-tree document of the thread id; \"ok\" or \"\"",
       [](const Arguments& x) -> Result {
         return std::string(x.object<WebDriverDevice>(0).pageSource(x.text(1)) ? "ok" : "");
       }},
      {"WebDriverDevice.scale",
       {{"device", K::handle, web}},
       "screenshot pixels per pointer point, as text; \"\" when it cannot be measured",
       [](const Arguments& x) -> Result {
         const auto s = x.object<WebDriverDevice>(0).scale();
         return s ? textOrFailure(nlohmann::json(*s).dump()) : textOrFailure("");
       }},
      {"WebDriverDevice.sessionId",
       {{"device", K::handle, web}},
       "the session id",
       [](const Arguments& x) -> Result { return x.object<WebDriverDevice>(0).sessionId(); }},
      {"WebDriverDevice.close",
       {{"device", K::handle, web}},
       "ends the session it started (not one it attached to) and releases the handle",
       [](const Arguments& x) -> Result { return x.object<WebDriverDevice>(0).close(); },
       true},
      {"DesktopDevice.open",
       {{"display", K::optionalText}, {"window", K::optionalText}},
       "an X11 display (null: $DISPLAY) aimed at the whole screen (null) or at one window by id "
       "or name; null when there is no display or no such window",
       [desktop](const Arguments& x) -> Result {
         auto device =
             DesktopDevice::open(x.optionalText(0).value_or(""), x.optionalText(1).value_or(""));
         if (!device) return std::monostate{};
         return makeHandle(desktop, std::shared_ptr<DesktopDevice>(std::move(device)));
       }},
      {"DesktopDevice.windows",
       {{"device", K::handle, desktop}},
       "every named window as [{\"height\",\"id\",\"name\",\"width\",\"x\",\"y\"}]",
       [](const Arguments& x) -> Result { return x.object<DesktopDevice>(0).windows(); }},
      {"DesktopDevice.move",
       {{"device", K::handle, desktop}, {"x", K::real}, {"y", K::real}},
       "moves the pointer",
       [](const Arguments& x) -> Result {
         return x.object<DesktopDevice>(0).move(x.real(1), x.real(2));
       }},
      {"DesktopDevice.press",
       {{"device", K::handle, desktop}, {"button", K::integer}},
       "presses a pointer button (1 left, 2 middle, 3 right)",
       [](const Arguments& x) -> Result {
         return x.object<DesktopDevice>(0).press(static_cast<int>(x.integer(1)));
       }},
      {"DesktopDevice.release",
       {{"device", K::handle, desktop}, {"button", K::integer}},
       "releases a pointer button",
       [](const Arguments& x) -> Result {
         return x.object<DesktopDevice>(0).release(static_cast<int>(x.integer(1)));
       }},
      {"DesktopDevice.key",
       {{"device", K::handle, desktop}, {"name", K::text}},
       "presses and releases a key: Return, Tab, Escape, BackSpace, Delete, Left, Right, Up, "
       "Down, Home, End, Page_Up, Page_Down, F1..F12, space, or one character",
       [](const Arguments& x) -> Result { return x.object<DesktopDevice>(0).key(x.text(1)); }},
      {"DesktopDevice.close",
       {{"device", K::handle, desktop}},
       "releases the handle and the display connection",
       [](const Arguments&) -> Result { return true; },
       true},
  };
  addActions<WebDriverDevice>(ops, web);
  addActions<DesktopDevice>(ops, desktop);
  return ops;
}

}  // namespace vistrel::cli
