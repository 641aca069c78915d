// What a WebDriver server answers, fed to the device without a socket: parts (separated by NUL
// bytes) are the answers to the device's exchanges in order, each "STATUS BODY" (a status of three
// digits, a space, the body: JSON as servers write it, or anything). The device starts a session,
// then measures, takes screenshots, reads the page source (a browser's tree or a native source),
// taps, types, runs a script and ends the session; every answer it cannot use must be a failure
// value, whatever its form.

#include <cstdint>
#include <deque>
#include <string>

#include "fuzz/FuzzInput.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/platform/Console.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace {

using vistrel::platform::HttpRequest;
using vistrel::platform::HttpResponse;

int quiet = [] {
  vistrel::platform::setErrSink([](std::string_view) {});
  vistrel::platform::setOutSink([](std::string_view) {});
  return 0;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200000) return -1;
  auto answers = std::make_shared<std::deque<std::string>>();
  for (auto& p : vistrel::fuzz::parts(data, size, 24)) answers->push_back(std::move(p));
  const auto transport = [answers](const HttpRequest&, std::string* why) -> std::optional<HttpResponse> {
    if (answers->empty()) {
      if (why) *why = "the recording ends";
      return std::nullopt;
    }
    const std::string answer = std::move(answers->front());
    answers->pop_front();
    if (answer.size() < 4 || answer[3] != ' ') {
      if (why) *why = "no answer";
      return std::nullopt;
    }
    HttpResponse response;
    response.status = std::strtol(answer.substr(0, 3).c_str(), nullptr, 10);
    response.body.assign(answer.begin() + 4, answer.end());
    return response;
  };
  using vistrel::screens::WebDriverDevice;
  auto device = WebDriverDevice::create(transport, "http://127.0.0.1:4444", "{}");
  if (!device) return 0;
  auto& registry = vistrel::image::ImageManager::sharedInstance();
  (void)device->scale();
  (void)device->windowSize();
  const std::string shot = device->screenshot();
  if (!shot.empty()) registry.recycleImage(shot);
  (void)device->pageSource("fuzz");
  (void)device->tap(10, 20);
  (void)device->type("ab\xC3\xA9");
  (void)device->execute("return 1");
  (void)device->close();
  (void)device->lastError();
  return 0;
}
