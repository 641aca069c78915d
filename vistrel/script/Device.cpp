#include "vistrel/script/Device.h"

#include "vistrel/node/NodeManagerThread.h"
#include "vistrel/platform/Console.h"
#include "vistrel/screens/DesktopDevice.h"
#include "vistrel/screens/WebDriverDevice.h"

namespace vistrel::script {
namespace {

class WebDriverView : public Device {
 public:
  explicit WebDriverView(screens::WebDriverDevice& device)
      : device_(device),
        thread_("vistrel-device-" + std::to_string(reinterpret_cast<std::uintptr_t>(&device))) {}
  ~WebDriverView() override {
    node::NodeManagerThread::shared().withManager(thread_,
                                                  [](node::NodeManager& m) { m.releaseNode(); });
  }

  std::string screenshot() override { return device_.screenshot(); }
  bool tap(double x, double y) override { return device_.tap(x, y); }
  bool longPress(double x, double y, double ms) override { return device_.longPress(x, y, ms); }
  bool swipe(double x1, double y1, double x2, double y2, double ms) override {
    return device_.swipe(x1, y1, x2, y2, ms);
  }
  std::optional<ElementTree> elementTree() override {
    if (!device_.pageSource(thread_)) return std::nullopt;
    const auto scale = device_.sourceScale();
    if (!scale) return std::nullopt;
    return ElementTree{thread_, *scale};
  }
  std::string lastError() const override {
    const auto error = device_.lastError();
    return error ? error->text() : std::string();
  }

 private:
  screens::WebDriverDevice& device_;
  std::string thread_;  // the element-tree store's slot of this device
};

class DesktopView : public Device {
 public:
  explicit DesktopView(screens::DesktopDevice& device) : device_(device) {}

  std::string screenshot() override { return remember(device_.screenshot()); }
  bool tap(double x, double y) override { return remember(device_.tap(x, y)); }
  bool longPress(double x, double y, double ms) override {
    return remember(device_.longPress(x, y, ms));
  }
  bool swipe(double x1, double y1, double x2, double y2, double ms) override {
    return remember(device_.swipe(x1, y1, x2, y2, ms));
  }
  std::optional<ElementTree> elementTree() override {
    error_ = "a desktop has no element tree: look for pictures, colours or text";
    return std::nullopt;
  }
  std::string lastError() const override { return error_; }

 private:
  // The device writes its reasons as lines: the last one is why it failed.
  template <typename T>
  T remember(T outcome) {
    if (!outcome) error_ = platform::lastError();
    return outcome;
  }
  std::string remember(std::string outcome) {
    if (outcome.empty()) error_ = platform::lastError();
    return outcome;
  }

  screens::DesktopDevice& device_;
  std::string error_;
};

}  // namespace

std::unique_ptr<Device> deviceOf(screens::WebDriverDevice& device) {
  return std::make_unique<WebDriverView>(device);
}

std::unique_ptr<Device> deviceOf(screens::DesktopDevice& device) {
  return std::make_unique<DesktopView>(device);
}

}  // namespace vistrel::script
