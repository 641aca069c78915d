#include "cli/Demo.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/Host.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/platform/Process.h"

namespace vistrel::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string shorten(std::string text, std::size_t most) {
  if (text.size() <= most) return text;
  return text.substr(0, most) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string integer(const json& v) {
  return v.is_number() ? std::to_string(std::lround(v.get<double>())) : v.dump();
}

std::string point(const json& p) { return "(" + integer(p["x"]) + ", " + integer(p["y"]) + ")"; }

// Points closer than this are one place (a switch matched by several neighbouring pixels).
constexpr double kSamePlace = 150;

std::string listed(const std::vector<std::string>& items, std::size_t most = 6) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < most; ++i) out += (i ? ", " : "") + items[i];
  if (items.size() > most) out += ", ...";
  return out;
}

// The answer of one step, read as an answer to its caption.
std::string answerOf(const ordered_json& response, const std::string& hint) {
  if (response.contains("error")) return "error: " + response["error"].get<std::string>();
  const ordered_json& r = response["result"];
  if (r.is_boolean()) return r.get<bool>() ? "yes" : "no";
  if (r.is_null()) return hint == "yesno" ? "no" : "nothing";
  if (r.is_object() && r.contains("handle"))
    return "an object, handle " + r["handle"].get<std::string>();
  const auto match = [](const ordered_json& m) {
    std::ostringstream s;
    s << m.value("kind", "") << " at (" << integer(m["x"]) << ", " << integer(m["y"]) << ") "
      << integer(m["width"]) << " x " << integer(m["height"]);
    if (m.contains("text")) s << " \"" << m["text"].get<std::string>() << "\"";
    if (m.contains("score") && m["score"].is_number()) {
      s << " score " << std::fixed << std::setprecision(3) << m["score"].get<double>();
    }
    return s.str();
  };
  if (r.is_object() && r.contains("kind")) return match(r);
  if (r.is_array() && !r.empty() && r[0].is_object() && r[0].contains("kind")) {
    std::string all;
    for (const auto& m : r) all += (all.empty() ? "" : "; ") + match(m);
    return shorten(all, 300);
  }
  if (r.is_object() && r.contains("width")) {
    return "an image of " + integer(r["width"]) + " x " + integer(r["height"]) + " points";
  }
  if (r.is_object() && r.contains("size")) return std::to_string(r["size"].get<long>()) + " bytes";
  if (!r.is_string()) return shorten(r.dump(), 200);
  const std::string text = r.get<std::string>();
  if (hint == "yesno") return text == "ok" || text == "true" ? "yes" : "no";
  if (text.empty()) return hint == "image" ? "no image" : "none found";
  if (text == "null") {
    return hint == "element" ? "found (an element without bounds is described as null)"
                             : "none found (the native engine answers null)";
  }
  if (text == "ok") return "done";
  if (hint == "id") return "stored as " + text;
  if (hint == "text") return shorten(text, 200);
  const json found = json::parse(text, nullptr, false);
  if (!found.is_array() || found.empty() || !found[0].is_object()) {
    return found.is_object() && found.contains("name")
               ? "\"" + found.value("name", "") + "\" (" + found.value("type", "") + ")"
               : shorten(text, 200);
  }
  const json& first = found[0];
  std::vector<std::string> items;
  if (first.contains("left")) {  // windows of a picture search
    for (const auto& m : found) {
      std::ostringstream s;
      s << "(" << integer(m["left"]) << ", " << integer(m["top"]) << ")-(" << integer(m["right"])
        << ", " << integer(m["bottom"]) << ") similarity " << std::fixed << std::setprecision(3)
        << m["similarity"].get<double>();
      if (m.contains("scale") && m["scale"].is_number())
        s << " at scale " << std::setprecision(2) << m["scale"].get<double>();
      items.push_back(s.str());
    }
    return std::to_string(found.size()) + (found.size() == 1 ? " window: " : " windows: ") +
           listed(items);
  }
  if (first.contains("point")) {  // template points
    for (const auto& m : found) {
      std::ostringstream s;
      s << point(m["point"]) << " similarity " << std::fixed << std::setprecision(3)
        << m["similarity"].get<double>();
      items.push_back(s.str());
    }
    return std::to_string(found.size()) + " matches: " + listed(items);
  }
  if (first.contains("label")) {  // text lines
    for (const auto& l : found) items.push_back("\"" + l["label"].get<std::string>() + "\"");
    return std::to_string(found.size()) + " lines: " + listed(items, 12);
  }
  if (first.contains("nid") || first.contains("bounds")) {  // elements
    for (const auto& n : found)
      items.push_back("\"" + n.value("name", "") + "\" (" + n.value("type", "") + ")");
    return std::to_string(found.size()) + (found.size() == 1 ? " element: " : " elements: ") +
           listed(items);
  }
  if (first.contains("actions")) {  // pointer input sources
    for (const auto& f : found) {
      items.push_back(f.value("id", "") + " " + std::to_string(f["actions"].size()) + " actions");
    }
    return listed(items);
  }
  if (first.contains("x") && first.contains("y")) {  // points of colour searches
    if (hint == "places") {
      std::vector<json> places;
      for (const auto& p : found) {
        const bool near = std::any_of(places.begin(), places.end(), [&](const json& q) {
          return std::hypot(p["x"].get<double>() - q["x"].get<double>(),
                            p["y"].get<double>() - q["y"].get<double>()) < kSamePlace;
        });
        if (!near) places.push_back(p);
      }
      for (const auto& p : places) items.push_back(point(p));
      return std::to_string(places.size()) + (places.size() == 1 ? " place (" : " places (") +
             std::to_string(found.size()) + " matching pixels): " + listed(items);
    }
    for (const auto& p : found) items.push_back(point(p));
    return std::to_string(found.size()) + (found.size() == 1 ? " point: " : " points: ") +
           listed(items);
  }
  return shorten(text, 200);
}

struct Totals {
  int steps = 0;
  int failures = 0;
  double ms = 0;
};

// Runs one scenario file.
bool runScenario(const fs::path& file, Host& host, std::ostream& out, Totals& totals) {
  std::ifstream in(file);
  if (!in) {
    out << "vistrel demo: cannot read " << file.string() << '\n';
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    json request = json::parse(line, nullptr, false);
    if (!request.is_object()) continue;
    const std::string hint = request.value("answer", "");
    const std::string note = request.value("note", "");
    request.erase("answer");
    request.erase("note");
    const auto response = host.handleRequest(request);
    ++totals.steps;
    out << totals.steps << ". " << request.value("say", request.value("op", "")) << '\n';
    out << "   asked: " << request.value("op", "") << ' '
        << shorten(request.value("args", json::array()).dump(), 150) << '\n';
    out << "   " << (response.contains("error") ? "" : "found: ") << answerOf(response, hint)
        << '\n';
    if (response.contains("error")) {
      ++totals.failures;
    } else {
      const double ms = response["ms"].get<double>();
      totals.ms += ms;
      out << "   took:  " << std::fixed << std::setprecision(3) << ms << " ms\n";
    }
    if (!note.empty()) out << "   note:  " << note << '\n';
    out << '\n';
  }
  return true;
}

// A chromedriver of our own for the live part, stopped when the demo ends.
class LiveDriver {
 public:
  LiveDriver() {
    if (!platform::onPath("chromedriver") || !fs::exists("/usr/bin/chromium")) return;
    port_ = 9600 + int(::getpid() % 300);
    process_ =
        platform::startProgram({"chromedriver", "--port=" + std::to_string(port_)}).value_or(-1);
    if (process_ < 0) return;
    for (int i = 0; i < 200 && !ready_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ready_ = http::HttpUtil::httpGet(endpoint() + "/status", std::nullopt, std::nullopt, 500)
                   .has_value();
    }
  }
  ~LiveDriver() {
    if (process_ > 0) platform::stopProgram(process_);
  }
  bool ready() const { return ready_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  int process_ = -1;
  bool ready_ = false;
};

}  // namespace

int runDemo(const std::string& examplesDir, std::ostream& out, const std::string& reportDir) {
  const fs::path examples = fs::absolute(examplesDir);
  std::unique_ptr<script::Report> report;
  if (!reportDir.empty())
    report = std::make_unique<script::Report>(fs::absolute(reportDir), "vistrel demo");
  // Paths in the scenario are relative to the examples directory.
  std::filesystem::current_path(examples);
  // The driver outlives the host: sessions the scenario left open end before their browser.
  std::optional<LiveDriver> driver;
  Host host;
  host.setReport(report.get());
  Totals totals;
  out << "vistrel demo: the bundled screenshot and element tree in " << examples.string() << "\n\n";
  if (!runScenario(examples / "demo.jsonl", host, out, totals)) return 1;

  // The live part: a real page in headless Chromium, looked at, decided on, acted on.
  driver.emplace();
  if (driver->ready()) {
    out << "Live: a page of examples/ opened in headless Chromium through its WebDriver server\n\n";
    // The scenario names its server and page as ${endpoint} and ${page}, as `vistrel run
    // examples/live.jsonl --set endpoint=URL --set page=URL` does.
    host.keep("endpoint", driver->endpoint());
    host.keep("page", "file://" + fs::absolute(examples / "live.html").string());
    runScenario(examples / "live.jsonl", host, out, totals);
  } else {
    out << "(The live part needs Debian's chromium and chromium-driver: scripts/setup.sh installs "
           "them.)\n\n";
  }

  out << "Summary: " << totals.steps << " steps, " << totals.failures << " failures, " << std::fixed
      << std::setprecision(1) << totals.ms << " ms of work in all.\n";
  if (report) {
    report->write();
    out << "The report, every hit drawn on its screenshot: " << report->page().string() << '\n';
  }
  return totals.failures == 0 ? 0 : 1;
}

}  // namespace vistrel::cli
