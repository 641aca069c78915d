#include "vistrel/screens/WebDriverDevice.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "vistrel/api/AutoApi.h"
#include "vistrel/platform/Base64.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/HttpTransport.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/platform/Text.h"
#include "vistrel/touch/MultiTouchProcessArray.h"

namespace vistrel::screens {

using nlohmann::json;

namespace {

std::string trimmedEndpoint(std::string endpoint) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint;
}

// One WebDriver command: the "value" of its answer, or absent after one line on standard error.
std::optional<json> command(const std::string& method, const std::string& url,
                            const std::optional<json>& body, double timeoutMs) {
  platform::HttpRequest request;
  request.url = url;
  request.method = method;
  request.timeoutMs = timeoutMs;
  if (body) {
    const std::string text = body->dump();
    request.body = platform::Bytes(text.begin(), text.end());
    request.setHeader("Content-Type", "application/json; charset=utf-8");
  }
  const auto response = platform::sendHttp(request);
  if (!response) {
    platform::logErr("webdriver: " + method + " " + url + ": no answer (refused, unreachable or " +
                     "past the time limit)");
    return std::nullopt;
  }
  const std::string text(response->body.begin(), response->body.end());
  const json answer = platform::jsonDepthAllowed(text, "webdriver")
                          ? json::parse(text, nullptr, false)
                          : json(json::value_t::discarded);
  if (response->status >= 400 || !answer.is_object() || !answer.contains("value")) {
    std::string why = "status " + std::to_string(response->status);
    if (answer.is_object() && answer.contains("value") && answer["value"].is_object()) {
      const json& v = answer["value"];
      if (v.contains("error") && v["error"].is_string())
        why += ", " + v["error"].get<std::string>();
      if (v.contains("message") && v["message"].is_string()) {
        std::string message = v["message"].get<std::string>();
        if (const auto end = message.find('\n'); end != std::string::npos) message.resize(end);
        why += ": " + message;
      }
    }
    platform::logErr("webdriver: " + method + " " + url + ": " + why);
    return std::nullopt;
  }
  return answer["value"];
}

}  // namespace

WebDriverDevice::WebDriverDevice(std::string endpoint, std::string session, bool owned,
                                 double timeoutMs)
    : endpoint_(std::move(endpoint)),
      session_(std::move(session)),
      owned_(owned),
      timeoutMs_(platform::timeLimitMs(timeoutMs)) {}

WebDriverDevice::~WebDriverDevice() { close(); }

std::unique_ptr<WebDriverDevice> WebDriverDevice::create(const std::string& endpoint,
                                                         const std::string& capabilities,
                                                         double timeoutMs) {
  const json asked = platform::jsonDepthAllowed(capabilities, "webdriver capabilities")
                         ? json::parse(capabilities, nullptr, false)
                         : json(json::value_t::discarded);
  if (!asked.is_object()) {
    platform::logErr("webdriver: the capabilities are no JSON object");
    return nullptr;
  }
  // {"capabilities": {...}} as it is; {"alwaysMatch": ...} inside "capabilities"; bare
  // capabilities as what must match.
  const json body = asked.contains("capabilities") ? asked
                    : asked.contains("alwaysMatch") || asked.contains("firstMatch")
                        ? json{{"capabilities", asked}}
                        : json{{"capabilities", {{"alwaysMatch", asked}}}};
  const std::string base = trimmedEndpoint(endpoint);
  const auto value = command("POST", base + "/session", body, platform::timeLimitMs(timeoutMs));
  if (!value || !value->is_object() || !value->contains("sessionId") ||
      !(*value)["sessionId"].is_string()) {
    if (value) platform::logErr("webdriver: the new session answer holds no session id");
    return nullptr;
  }
  return std::unique_ptr<WebDriverDevice>(
      new WebDriverDevice(base, (*value)["sessionId"].get<std::string>(), true, timeoutMs));
}

std::unique_ptr<WebDriverDevice> WebDriverDevice::attach(const std::string& endpoint,
                                                         const std::string& sessionId,
                                                         double timeoutMs) {
  if (sessionId.empty() || sessionId.find_first_of("/?#") != std::string::npos) {
    platform::logErr("webdriver: no usable session id");
    return nullptr;
  }
  const std::string base = trimmedEndpoint(endpoint);
  // The session must answer: a window handle is the cheapest question every server takes.
  if (!command("GET", base + "/session/" + sessionId + "/window", std::nullopt,
               platform::timeLimitMs(timeoutMs))) {
    return nullptr;
  }
  return std::unique_ptr<WebDriverDevice>(new WebDriverDevice(base, sessionId, false, timeoutMs));
}

std::optional<double> WebDriverDevice::scale() {
  if (scale_) return scale_;
  const std::string base = endpoint_ + "/session/" + session_;
  const auto shot = command("GET", base + "/screenshot", std::nullopt, timeoutMs_);
  if (!shot || !shot->is_string()) return std::nullopt;
  const auto bytes = platform::base64Decode(shot->get<std::string>());
  const auto image = bytes ? platform::PlatformImage::decode(*bytes) : nullptr;
  if (!image) return std::nullopt;
  scaledWidth_ = image->bitmap()->width;
  // Browsers place pointers in the viewport's CSS pixels, whatever the window around it.
  double points = 0;
  const auto viewport =
      command("POST", base + "/execute/sync",
              json{{"script", "return window.innerWidth"}, {"args", json::array()}}, timeoutMs_);
  if (viewport && viewport->is_number() && viewport->get<double>() > 0) {
    points = viewport->get<double>();
  } else if (const auto rect = command("GET", base + "/window/rect", std::nullopt, timeoutMs_);
             rect && rect->is_object() && rect->value("width", 0.0) > 0) {
    points = rect->value("width", 0.0);
  }
  if (!(points > 0)) return std::nullopt;
  scale_ = scaledWidth_ / points;
  return scale_;
}

bool WebDriverDevice::navigate(const std::string& url) {
  return command("POST", endpoint_ + "/session/" + session_ + "/url", json{{"url", url}},
                 timeoutMs_)
      .has_value();
}

std::string WebDriverDevice::execute(const std::string& script) {
  const auto value = command("POST", endpoint_ + "/session/" + session_ + "/execute/sync",
                             json{{"script", script}, {"args", json::array()}}, timeoutMs_);
  return value ? value->dump() : std::string();
}

std::string WebDriverDevice::screenshot() {
  const auto shot =
      command("GET", endpoint_ + "/session/" + session_ + "/screenshot", std::nullopt, timeoutMs_);
  if (!shot || !shot->is_string()) return {};
  const auto bytes = platform::base64Decode(shot->get<std::string>());
  if (!bytes) {
    platform::logErr("webdriver: the screenshot is no Base64");
    return {};
  }
  auto image = platform::PlatformImage::decode(*bytes);
  if (!image) {
    platform::logErr("webdriver: the screenshot is no image");
    return {};
  }
  // A screenshot of another width (the window or the device turned): the scale is measured anew.
  if (scaledWidth_ != 0 && image->bitmap()->width != scaledWidth_) scale_.reset();
  return api::AutoApi::getInstance().addImage(image);
}

std::string WebDriverDevice::pageSource(const std::string& threadId) {
  const auto source =
      command("GET", endpoint_ + "/session/" + session_ + "/source", std::nullopt, timeoutMs_);
  if (!source || !source->is_string()) return {};
  const std::string result =
      api::AutoApi::getInstance().setDocument(threadId, source->get<std::string>());
  return result == "ok" ? "ok" : "";
}

bool WebDriverDevice::perform(const touch::MultiTouchOrg& gesture) {
  const auto s = scale();
  if (!s) return false;
  const json actions =
      json::parse(touch::MultiTouchProcessArray().parse(gesture, *s), nullptr, false);
  if (!actions.is_array() || actions.empty()) {
    platform::logErr("webdriver: the gesture holds no finger to move");
    return false;
  }
  const std::string base = endpoint_ + "/session/" + session_ + "/actions";
  const bool done = command("POST", base, json{{"actions", actions}}, timeoutMs_).has_value();
  // The input state is released whatever happened.
  command("DELETE", base, std::nullopt, timeoutMs_);
  return done;
}

bool WebDriverDevice::tap(double x, double y) { return longPress(x, y, 0); }

bool WebDriverDevice::longPress(double x, double y, double ms) {
  return perform(touch::pressAt(x, y, ms));
}

bool WebDriverDevice::swipe(double x1, double y1, double x2, double y2, double ms) {
  return perform(touch::swipeFrom(x1, y1, x2, y2, ms));
}

bool WebDriverDevice::type(const std::string& text) {
  if (!platform::validUtf8(text)) {
    platform::logErr("webdriver: the text to type is not UTF-8");
    return false;
  }
  json keys = json::array();
  for (std::size_t i = 0; i < text.size();) {
    // One code point at a time, as WebDriver key values are.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string key = text.substr(i, length);
    keys.push_back({{"type", "keyDown"}, {"value", key}});
    keys.push_back({{"type", "keyUp"}, {"value", key}});
    i += length;
  }
  const std::string base = endpoint_ + "/session/" + session_ + "/actions";
  const json actions = {
      {"actions", json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}};
  const bool done = command("POST", base, actions, timeoutMs_).has_value();
  command("DELETE", base, std::nullopt, timeoutMs_);
  return done;
}

std::string WebDriverDevice::windowSize() {
  const auto s = scale();
  if (!s) return {};
  const std::string base = endpoint_ + "/session/" + session_;
  const auto viewport = command(
      "POST", base + "/execute/sync",
      json{{"script", "return [window.innerWidth, window.innerHeight]"}, {"args", json::array()}},
      timeoutMs_);
  double width = 0, height = 0;
  if (viewport && viewport->is_array() && viewport->size() == 2 && (*viewport)[0].is_number()) {
    width = (*viewport)[0].get<double>();
    height = (*viewport)[1].get<double>();
  } else if (const auto rect = command("GET", base + "/window/rect", std::nullopt, timeoutMs_);
             rect && rect->is_object()) {
    width = rect->value("width", 0.0);
    height = rect->value("height", 0.0);
  } else {
    return {};
  }
  return json{{"height", std::lround(height * *s)}, {"width", std::lround(width * *s)}}.dump();
}

bool WebDriverDevice::close() {
  if (closed_) return true;
  closed_ = true;
  if (!owned_) return true;
  return command("DELETE", endpoint_ + "/session/" + session_, std::nullopt, timeoutMs_)
      .has_value();
}

}  // namespace vistrel::screens
