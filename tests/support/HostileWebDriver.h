#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestImages.h"
#include "vistrel/platform/Base64.h"

namespace vistrel::test {

/// A WebDriver server of our own on loopback whose answers a test spoils at will: the session
/// id it hands out, the viewport it reports, the window rectangle, a redirect, a slow session end.
/// It records every request (method and raw path) it receives.
class HostileWebDriver {
 public:
  struct Spoils {
    nlohmann::json sessionId = "s1";
    nlohmann::json viewport = nlohmann::json::array({390, 844});  // null: scripts fail
    nlohmann::json windowRect = {{"x", 0}, {"y", 0}, {"width", 390}, {"height", 844}};
    std::string redirectTo;  // non-empty: every session command answers 307 there
    std::chrono::milliseconds deleteDelay{0};
  };

  HostileWebDriver() {
    const auto record = [this](const httplib::Request& req) {
      const std::lock_guard hold(lock_);
      seen_.push_back(req.method + " " + req.target);
      bodyBytes_ += req.body.size();
    };
    const auto answer = [this, record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      const Spoils spoils = current();
      if (!spoils.redirectTo.empty() && req.target != "/session") {
        res.status = 307;
        res.set_header("Location", spoils.redirectTo + req.target);
        return;
      }
      nlohmann::json value = nullptr;
      const std::string& path = req.path;
      if (req.method == "POST" && path == "/session") {
        value = {{"sessionId", spoils.sessionId}, {"capabilities", nlohmann::json::object()}};
      } else if (path.ends_with("/screenshot")) {
        value = screenshot_;
      } else if (path.ends_with("/execute/sync")) {
        if (spoils.viewport.is_null()) {
          res.status = 500;
          reply(res, {{"error", "unsupported operation"}, {"message", "no scripts here"}});
          return;
        }
        value = spoils.viewport;
      } else if (path.ends_with("/window/rect")) {
        value = spoils.windowRect;
      } else if (req.method == "DELETE" && path.rfind("/session/", 0) == 0 &&
                 path.find('/', 9) == std::string::npos) {
        std::this_thread::sleep_for(spoils.deleteDelay);
      }
      reply(res, value);
    };
    server_.set_tcp_nodelay(true);  // answers are not held back waiting for acknowledgements
    // Every device keeps its connection open: a worker for each.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Ordinary handlers, so that every body is read before the next request on the connection.
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    server_.Delete(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto png = solidImage(390, 844, rgb(20, 120, 220))->pngData();
    screenshot_ = platform::base64Encode(*png);
  }
  ~HostileWebDriver() {
    server_.stop();
    thread_.join();
  }

  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// The answers spoiled by `change` (from the good ones).
  template <typename Change>
  static Spoils spoiled(Change change) {
    Spoils s;
    change(s);
    return s;
  }
  void spoil(Spoils s) {
    const std::lock_guard hold(lock_);
    spoils_ = std::move(s);
  }
  std::vector<std::string> seen() const {
    const std::lock_guard hold(lock_);
    return seen_;
  }
  std::size_t bodyBytes() const {
    const std::lock_guard hold(lock_);
    return bodyBytes_;
  }
  void forget() {
    const std::lock_guard hold(lock_);
    seen_.clear();
    bodyBytes_ = 0;
  }

 private:
  Spoils current() const {
    const std::lock_guard hold(lock_);
    return spoils_;
  }
  static void reply(httplib::Response& res, const nlohmann::json& value) {
    res.set_content(nlohmann::json{{"value", value}}.dump(), "application/json; charset=utf-8");
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::string screenshot_;
  mutable std::mutex lock_;
  Spoils spoils_;
  std::vector<std::string> seen_;
  std::size_t bodyBytes_ = 0;
};

}  // namespace vistrel::test
