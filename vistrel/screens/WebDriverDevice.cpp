#include "vistrel/screens/WebDriverDevice.h"

#include <algorithm>
#include <cmath>

#include "vistrel/image/ImageManager.h"
#include "vistrel/node/NodeManagerThread.h"
#include "vistrel/platform/Base64.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/platform/Text.h"
#include "vistrel/screens/internal/BrowserTree.h"
#include "vistrel/touch/MultiTouchProcessArray.h"

namespace vistrel::screens {

using nlohmann::json;

// The commands the device sends: method and path, "{session}" standing for the session id, which
// is escaped as a path segment in one place (WebDriverDevice::command).
enum class WebDriverDevice::Command {
  newSession,
  deleteSession,
  getWindowHandle,
  navigateTo,
  executeScript,
  takeScreenshot,
  getPageSource,
  performActions,
  releaseActions,
  getWindowRect,
};

namespace {

struct CommandRoute {
  const char* method;
  const char* path;
};

constexpr CommandRoute kRoutes[] = {
    {"POST", "/session"},
    {"DELETE", "/session/{session}"},
    {"GET", "/session/{session}/window"},
    {"POST", "/session/{session}/url"},
    {"POST", "/session/{session}/execute/sync"},
    {"GET", "/session/{session}/screenshot"},
    {"GET", "/session/{session}/source"},
    {"POST", "/session/{session}/actions"},
    {"DELETE", "/session/{session}/actions"},
    {"GET", "/session/{session}/window/rect"},
};

// A session id is a path segment: escaping makes any text one, except these, which name the
// segment itself or the one above it.
bool usableSessionId(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.size() <= 4096;
}

std::string trimmedEndpoint(std::string endpoint) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint;
}

// Types and keystrokes go to the server in slices of this many characters: the request's size
// stays bounded whatever the text's length.
constexpr std::size_t kTypedPerRequest = 4096;
// The time limit of the session's end when the device is dropped without being closed.
constexpr double kDropCloseMs = 5000;
// A screen's side in pixels, and the pointer scale, within these bounds (the image limits).
constexpr double kMaxSide = 65536;
constexpr double kMinScale = 1.0 / 16, kMaxScale = 16;

// A number a server sent: finite and in range, or absent.
std::optional<double> numberIn(const json& value, double low, double high) {
  if (!value.is_number()) return std::nullopt;
  const double v = value.get<double>();
  if (!std::isfinite(v) || v < low || v > high) return std::nullopt;
  return v;
}

std::optional<double> member(const json& object, const char* name, double low, double high) {
  if (!object.is_object() || !object.contains(name)) return std::nullopt;
  return numberIn(object[name], low, high);
}

std::string firstLine(std::string text) {
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

// The answer of one exchange: its "value", or the failure.
std::optional<json> exchange(const WebDriverDevice::Transport& transport, const std::string& method,
                             const std::string& url, const std::optional<std::string>& body,
                             double timeoutMs, WebDriverError& why) {
  platform::HttpRequest request;
  request.url = url;
  request.method = method;
  request.timeoutMs = timeoutMs;
  request.redirects = platform::Redirects::sameOrigin;
  if (body) {
    request.body = platform::Bytes(body->begin(), body->end());
    // Grids refuse bodies without the charset.
    request.setHeader("Content-Type", "application/json; charset=utf-8");
  }
  std::string lost;
  const auto response = transport(request, &lost);
  if (!response) {
    why = {0, "", "no answer (" + lost + ")"};
    return std::nullopt;
  }
  const std::string text(response->body.begin(), response->body.end());
  const json answer = platform::jsonDepthAllowed(text, "webdriver")
                          ? json::parse(text, nullptr, false)
                          : json(json::value_t::discarded);
  const bool hasValue = answer.is_object() && answer.contains("value");
  const json* value = hasValue ? &answer["value"] : nullptr;
  if (response->status >= 200 && response->status < 300 && hasValue &&
      !(value->is_object() && value->contains("error") && (*value)["error"].is_string())) {
    return *value;
  }
  why = {response->status, "", ""};
  if (value && value->is_object()) {
    if (value->contains("error") && (*value)["error"].is_string())
      why.code = (*value)["error"].get<std::string>();
    if (value->contains("message") && (*value)["message"].is_string())
      why.message = firstLine((*value)["message"].get<std::string>());
  }
  if (why.code.empty() && why.message.empty()) {
    why.message = hasValue ? "an answer of an unknown form" : "an answer without a value";
  }
  return std::nullopt;
}

}  // namespace

std::string WebDriverError::text() const {
  std::string out = status ? "HTTP " + std::to_string(status) : std::string();
  if (!code.empty()) out += (out.empty() ? "" : ", ") + code;
  if (!message.empty()) out += (out.empty() ? "" : ": ") + message;
  return out.empty() ? "no answer" : out;
}

std::optional<json> webDriverRequest(const std::string& method, const std::string& url,
                                     const std::optional<json>& body, double timeoutMs,
                                     WebDriverError* why) {
  platform::HttpConnection connection;
  WebDriverError error;
  const auto text =
      body ? std::optional<std::string>(body->dump(-1, ' ', false, json::error_handler_t::replace))
           : std::nullopt;
  auto value = exchange(
      [&](const platform::HttpRequest& r, std::string* lost) { return connection.send(r, lost); },
      method, url, text, platform::timeLimitMs(timeoutMs), error);
  if (!value && why) *why = error;
  return value;
}

// The default transport: one kept connection.
namespace {

WebDriverDevice::Transport keptConnection() {
  auto connection = std::make_shared<platform::HttpConnection>();
  return [connection](const platform::HttpRequest& request, std::string* why) {
    return connection->send(request, why);
  };
}

}  // namespace

WebDriverDevice::WebDriverDevice(std::string endpoint, std::string session, bool owned,
                                 double timeoutMs, Transport transport)
    : endpoint_(std::move(endpoint)),
      session_(std::move(session)),
      owned_(owned),
      timeoutMs_(platform::timeLimitMs(timeoutMs)),
      transport_(std::move(transport)) {}

WebDriverDevice::~WebDriverDevice() {
  bool end = false;
  {
    const std::lock_guard hold(state_);
    end = owned_ && !closed_;
    closed_ = true;
  }
  if (end) command(Command::deleteSession, std::nullopt, std::min(timeoutMs_, kDropCloseMs));
}

std::optional<WebDriverError> WebDriverDevice::lastError() const {
  const std::lock_guard hold(state_);
  return lastError_;
}

bool WebDriverDevice::closed() const {
  const std::lock_guard hold(state_);
  return closed_;
}

bool WebDriverDevice::fail(WebDriverError error) {
  platform::logErr("webdriver: " + error.text());
  const std::lock_guard hold(state_);
  lastError_ = std::move(error);
  return false;
}

std::optional<json> WebDriverDevice::command(Command which, const std::optional<json>& body,
                                             double timeoutMs) {
  return commandText(
      which,
      body ? std::optional<std::string>(body->dump(-1, ' ', false, json::error_handler_t::replace))
           : std::nullopt,
      timeoutMs);
}

std::optional<json> WebDriverDevice::commandText(Command which,
                                                 const std::optional<std::string>& body,
                                                 double timeoutMs) {
  WebDriverError why;
  auto value = tryCommand(which, body, timeoutMs, why);
  if (!value) fail(std::move(why));
  return value;
}

std::optional<json> WebDriverDevice::tryCommand(Command which,
                                                const std::optional<std::string>& body,
                                                double timeoutMs, WebDriverError& why) {
  const CommandRoute& route = kRoutes[static_cast<int>(which)];
  std::string url = endpoint_ + route.path;
  if (const auto at = url.find("{session}"); at != std::string::npos) {
    url.replace(at, 9, platform::escapePathSegment(session_));
  }
  auto value =
      exchange(transport_, route.method, url, body, timeoutMs > 0 ? timeoutMs : timeoutMs_, why);
  if (!value) why.message = std::string(route.method) + " " + route.path + ": " + why.message;
  return value;
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::create(const std::string& endpoint,
                                                         const std::string& capabilities,
                                                         double timeoutMs, WebDriverError* why) {
  if (!platform::UrlQuery::valid(endpoint)) {
    const WebDriverError error{0, "invalid argument", "the endpoint is no URL: " + endpoint};
    platform::logErr("webdriver: " + error.text());
    if (why) *why = error;
    return nullptr;
  }
  return start(keptConnection(), endpoint, capabilities, timeoutMs, why);
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::create(Transport transport,
                                                         const std::string& endpoint,
                                                         const std::string& capabilities,
                                                         WebDriverError* why) {
  return start(std::move(transport), endpoint, capabilities, kDefaultTimeoutMs, why);
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::start(Transport transport,
                                                        const std::string& endpoint,
                                                        const std::string& capabilities,
                                                        double timeoutMs, WebDriverError* why) {
  const json asked = platform::jsonDepthAllowed(capabilities, "webdriver capabilities")
                         ? json::parse(capabilities, nullptr, false)
                         : json(json::value_t::discarded);
  if (!asked.is_object()) {
    const WebDriverError error{0, "invalid argument", "the capabilities are no JSON object"};
    platform::logErr("webdriver: " + error.text());
    if (why) *why = error;
    return nullptr;
  }
  // {"capabilities": {...}} as it is; {"alwaysMatch": ...} inside "capabilities"; bare
  // capabilities as what must match.
  const json body = asked.contains("capabilities") ? asked
                    : asked.contains("alwaysMatch") || asked.contains("firstMatch")
                        ? json{{"capabilities", asked}}
                        : json{{"capabilities", {{"alwaysMatch", asked}}}};
  std::unique_ptr<WebDriverDevice> device(
      new WebDriverDevice(trimmedEndpoint(endpoint), "", true, timeoutMs, std::move(transport)));
  device->closed_ = true;  // nothing to end until a session exists
  const auto value = device->command(Command::newSession, body);
  const json* id = value && value->is_object() && value->contains("sessionId")
                       ? &(*value)["sessionId"]
                       : nullptr;
  if (!id || !id->is_string() || !usableSessionId(id->get<std::string>())) {
    if (value) device->fail({0, "", "the new session answer holds no usable session id"});
    if (why) *why = device->lastError().value_or(WebDriverError{});
    return nullptr;
  }
  device->session_ = id->get<std::string>();
  device->closed_ = false;
  return device;
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::attach(const std::string& endpoint,
                                                         const std::string& sessionId,
                                                         double timeoutMs, WebDriverError* why) {
  return join(keptConnection(), endpoint, sessionId, timeoutMs, why);
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::attach(Transport transport,
                                                         const std::string& endpoint,
                                                         const std::string& sessionId,
                                                         WebDriverError* why) {
  return join(std::move(transport), endpoint, sessionId, kDefaultTimeoutMs, why);
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::join(Transport transport,
                                                       const std::string& endpoint,
                                                       const std::string& sessionId,
                                                       double timeoutMs, WebDriverError* why) {
  std::unique_ptr<WebDriverDevice> device(new WebDriverDevice(
      trimmedEndpoint(endpoint), sessionId, false, timeoutMs, std::move(transport)));
  if (!usableSessionId(sessionId)) {
    device->fail({0, "invalid argument", "no usable session id: \"" + sessionId + "\""});
  } else if (!platform::UrlQuery::valid(endpoint)) {
    device->fail({0, "invalid argument", "the endpoint is no URL: " + endpoint});
  } else if (device->command(Command::getWindowHandle, std::nullopt)) {
    // The session answers: a window handle is the cheapest question every server takes.
    return device;
  }
  if (why) *why = device->lastError().value_or(WebDriverError{});
  return nullptr;
}

bool WebDriverDevice::measure() {
  int pixels = 0;
  std::optional<bool> isBrowser;
  {
    const std::lock_guard hold(state_);
    if (closed_) return fail({0, "", "the device is closed"});
    // A native screen keeps its scale until its screenshots change width (it turned); a page
    // may be laid out anew by any navigation or tap, so a browser's viewport is read each time.
    if (scale_ && browser_ == false) return true;
    pixels = scaledWidth_;
    isBrowser = browser_;
  }
  if (pixels == 0) {
    // The screenshot's width, learnt from one screenshot; later ones keep it up to date.
    const auto shot = command(Command::takeScreenshot, std::nullopt);
    if (!shot) return false;
    const auto bytes =
        shot->is_string() ? platform::base64Decode(shot->get<std::string>()) : std::nullopt;
    const auto image = bytes ? platform::PlatformImage::decode(*bytes) : nullptr;
    if (!image) return fail({0, "", "the screenshot is no Base64 image"});
    pixels = image->bitmap()->width;
  }
  // Browsers place pointers in the layout viewport's CSS pixels, whatever the window around it
  // and however the page is zoomed to fit the screen (a phone page without a viewport tag is
  // laid out wider than the screen and shown zoomed out: 980 CSS pixels on 1170 pixels).
  // Whether the screen is a browser's is learnt from this script: a phone automation server
  // refuses it, which is no failure to report.
  std::optional<json> viewport;
  WebDriverError scriptRefused;
  if (isBrowser != false) {
    viewport = tryCommand(
        Command::executeScript,
        json{{"script", "return [window.innerWidth, window.innerHeight]"}, {"args", json::array()}}
            .dump(),
        0, scriptRefused);
  }
  std::optional<double> scale;
  Viewport size;
  if (viewport && viewport->is_array() && viewport->size() == 2) {
    isBrowser = true;
    const auto width = numberIn((*viewport)[0], 1, kMaxSide);
    const auto height = numberIn((*viewport)[1], 1, kMaxSide);
    if (!width || !height) {
      return fail({0, "",
                   "the page's viewport " + viewport->dump() +
                       " is no finite, positive size within the image limits"});
    }
    scale = pixels / *width;
    size = {*width, *height};
  } else {
    if (isBrowser == true) return fail(std::move(scriptRefused));  // a browser's script failed
    isBrowser = false;
    const auto rect = command(Command::getWindowRect, std::nullopt);
    if (!rect) return false;
    const auto width = member(*rect, "width", 1, kMaxSide);
    const auto height = member(*rect, "height", 1, kMaxSide);
    if (!width || !height) {
      return fail({0, "",
                   "the window rectangle " + rect->dump() +
                       " is no finite, positive size within the image limits"});
    }
    scale = pixels / *width;
    size = {*width, *height};
  }
  if (!(*scale >= kMinScale && *scale <= kMaxScale)) {
    return fail({0, "",
                 "the screenshot (" + std::to_string(pixels) +
                     " pixels wide) and the window's size give no usable scale"});
  }
  const std::lock_guard hold(state_);
  scale_ = scale;
  browser_ = isBrowser;
  viewport_ = size;
  scaledWidth_ = pixels;
  return true;
}

std::optional<double> WebDriverDevice::scale() {
  if (!measure()) return std::nullopt;
  const std::lock_guard hold(state_);
  return scale_;
}

std::optional<double> WebDriverDevice::sourceScale() { return scale(); }

bool WebDriverDevice::browser() {
  if (!measure()) return false;
  const std::lock_guard hold(state_);
  return browser_.value_or(false);
}

bool WebDriverDevice::navigate(const std::string& url) {
  if (closed()) return fail({0, "", "the device is closed"});
  return command(Command::navigateTo, json{{"url", url}}).has_value();
}

std::string WebDriverDevice::execute(const std::string& script) {
  if (closed()) {
    fail({0, "", "the device is closed"});
    return {};
  }
  const auto value =
      command(Command::executeScript, json{{"script", script}, {"args", json::array()}});
  return value ? value->dump(-1, ' ', false, json::error_handler_t::replace) : std::string();
}

std::string WebDriverDevice::screenshot() {
  if (closed()) {
    fail({0, "", "the device is closed"});
    return {};
  }
  const auto shot = command(Command::takeScreenshot, std::nullopt);
  if (!shot) return {};
  const auto bytes =
      shot->is_string() ? platform::base64Decode(shot->get<std::string>()) : std::nullopt;
  if (!bytes) {
    fail({0, "", "the screenshot is no Base64"});
    return {};
  }
  auto image = platform::PlatformImage::decode(*bytes);
  if (!image) {
    fail({0, "", "the screenshot is no image"});
    return {};
  }
  {
    // A screenshot of another width (the window or the device turned): the scale is measured
    // anew.
    const std::lock_guard hold(state_);
    if (image->bitmap()->width != scaledWidth_) scale_.reset();
    scaledWidth_ = image->bitmap()->width;
  }
  return image::ImageManager::sharedInstance().storeByMode(std::move(image));
}

std::optional<std::string> WebDriverDevice::rawPageSource() {
  if (closed()) {
    fail({0, "", "the device is closed"});
    return std::nullopt;
  }
  const auto source = command(Command::getPageSource, std::nullopt);
  if (!source) return std::nullopt;
  if (!source->is_string()) {
    fail({0, "", "the page source is no text"});
    return std::nullopt;
  }
  return source->get<std::string>();
}

bool WebDriverDevice::pageSource(const std::string& threadId) {
  if (!measure()) return false;
  std::optional<std::string> markup;
  if (browser()) {
    // One script collects every element with its rectangle, visibility, state and name.
    const auto tree = command(Command::executeScript, json{{"script", internal::kBrowserTreeScript},
                                                           {"args", json::array()}});
    if (!tree) return false;
    if (!tree->is_string()) return fail({0, "", "the page's element tree is no text"});
    markup = tree->get<std::string>();
  } else {
    markup = rawPageSource();
    if (!markup) return false;
  }
  const bool loaded = node::NodeManagerThread::shared().withManager(
      threadId, [&](node::NodeManager& m) { return m.parseSource(*markup); });
  if (!loaded) return fail({0, "", "the page source does not load as an element tree"});
  return true;
}

bool WebDriverDevice::perform(const touch::MultiTouchOrg& gesture) {
  if (const auto problem = touch::gestureProblem(gesture)) {
    return fail({0, "invalid argument", *problem});
  }
  const auto s = scale();
  if (!s) return false;
  const json actions =
      json::parse(touch::MultiTouchProcessArray().parse(gesture, *s), nullptr, false);
  if (!actions.is_array() || actions.empty()) {
    return fail({0, "invalid argument", "the gesture holds no finger to move"});
  }
  const bool done = command(Command::performActions, json{{"actions", actions}}).has_value();
  // The input state is released whatever happened.
  const auto failure = lastError();
  command(Command::releaseActions, std::nullopt);
  if (!done) {
    const std::lock_guard hold(state_);
    lastError_ = failure;
  }
  return done;
}

bool WebDriverDevice::tap(double x, double y) { return longPress(x, y, 0); }

bool WebDriverDevice::longPress(double x, double y, double ms) {
  if (const auto problem = touch::pointProblem(x, y))
    return fail({0, "invalid argument", *problem});
  if (const auto problem = touch::durationProblem(ms)) {
    return fail({0, "invalid argument", *problem});
  }
  return perform(touch::pressAt(x, y, ms));
}

bool WebDriverDevice::swipe(double x1, double y1, double x2, double y2, double ms) {
  for (const auto& problem :
       {touch::pointProblem(x1, y1), touch::pointProblem(x2, y2), touch::durationProblem(ms)}) {
    if (problem) return fail({0, "invalid argument", *problem});
  }
  return perform(touch::swipeFrom(x1, y1, x2, y2, ms));
}

bool WebDriverDevice::type(const std::string& text) {
  if (closed()) return fail({0, "", "the device is closed"});
  if (!platform::validUtf8(text)) return fail({0, "invalid argument", "the text is not UTF-8"});
  std::size_t typed = 0, total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) total += (text[i] & 0xC0) != 0x80;
  std::size_t at = 0;
  std::string body;
  while (at < text.size()) {
    // One code point at a time, as WebDriver key values are; the body is written as text (a
    // slice of 4,096 characters makes 8,192 actions).
    body = R"({"actions":[{"type":"key","id":"keyboard","actions":[)";
    std::size_t slice = 0;
    while (at < text.size() && slice < kTypedPerRequest) {
      const auto lead = static_cast<unsigned char>(text[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const std::string key = json(text.substr(at, length)).dump();
      if (slice) body += ',';
      body += R"({"type":"keyDown","value":)" + key + R"(},{"type":"keyUp","value":)" + key + "}";
      at += length;
      ++slice;
    }
    body += "]}]}";
    if (!commandText(Command::performActions, body)) {
      auto failure = lastError().value_or(WebDriverError{});
      command(Command::releaseActions, std::nullopt);
      failure.message = "typed " + std::to_string(typed) + " of " + std::to_string(total) +
                        " characters; " + failure.message;
      return fail(std::move(failure));
    }
    typed += slice;
  }
  command(Command::releaseActions, std::nullopt);
  return true;
}

std::string WebDriverDevice::windowSize() {
  if (!measure()) return {};
  const std::lock_guard hold(state_);
  return json{{"height", std::lround(viewport_.height * *scale_)},
              {"width", std::lround(viewport_.width * *scale_)}}
      .dump();
}

bool WebDriverDevice::close() {
  bool end = false;
  {
    const std::lock_guard hold(state_);
    if (closed_) return true;
    closed_ = true;
    end = owned_;
  }
  if (!end) return true;
  return command(Command::deleteSession, std::nullopt).has_value();
}

}  // namespace vistrel::screens
