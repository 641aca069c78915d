#include "vistrel/script/Report.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "vistrel/image/Annotation.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/platform/Text.h"

namespace vistrel::script {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Arguments for people: JSON texts inside them shown as the JSON they hold.
ordered_json readable(const json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if ((text.starts_with('{') || text.starts_with('[')) &&
        platform::jsonDepthAllowed(text, "report")) {
      const auto inner = ordered_json::parse(text, nullptr, false);
      if (!inner.is_discarded()) return inner;
    }
    if (text.size() > 300)
      return text.substr(0, 300) + "... (" + std::to_string(text.size()) + " characters)";
    return text;
  }
  if (value.is_array()) {
    ordered_json out = ordered_json::array();
    for (const auto& v : value) out.push_back(readable(v));
    return out;
  }
  return ordered_json(value);
}

// Pretty JSON, on one line when it is short.
std::string dump(const ordered_json& value) {
  const std::string line = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (line.size() <= 100) return line;
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

const char* kStyle = R"(
body { font-family: system-ui, sans-serif; margin: 24px; background: #f6f6f8; color: #1c1c1e; }
h1 { margin: 0 0 8px; font-size: 22px; }
.summary { display: flex; gap: 24px; margin: 8px 0 20px; font-size: 16px; }
.summary b { font-size: 22px; display: block; }
.entry { background: #fff; border-radius: 10px; padding: 10px 14px; margin: 8px 0;
         box-shadow: 0 1px 3px rgba(0,0,0,.12); display: flex; gap: 16px; }
.entry.failed { border-left: 6px solid #d32f2f; }
.entry.missed { border-left: 6px solid #f9a825; }
h2 { margin: 28px 0 4px; font-size: 18px; }
.text { flex: 1; min-width: 0; }
.caption { font-weight: 600; font-size: 16px; }
.op { color: #6e6e73; font-family: monospace; }
pre { background: #f2f2f7; padding: 6px 8px; border-radius: 6px; overflow-x: auto;
      max-height: 300px; font-size: 12px; margin: 4px 0; white-space: pre-wrap;
      word-break: break-all; }
.label { color: #6e6e73; font-size: 12px; }
.ms { color: #6e6e73; font-size: 13px; }
.shot img { max-width: 260px; max-height: 420px; border: 1px solid #ccc; border-radius: 6px; }
table.scenarios { border-collapse: collapse; background: #fff; }
table.scenarios th, table.scenarios td { padding: 6px 12px; text-align: right; }
table.scenarios td:first-child, table.scenarios th:first-child { text-align: left; }
tr.scenario.failed td:nth-child(2) { color: #d32f2f; font-weight: 600; }
)";

}  // namespace

Report::Report(std::filesystem::path dir, std::string title)
    : dir_(std::move(dir)), title_(std::move(title)) {
  std::error_code ignored;
  std::filesystem::create_directories(dir_ / "images", ignored);
}

std::string prettyResult(const ordered_json& result) {
  if (result.is_string()) {
    const std::string text = result.get<std::string>();
    if (text.empty()) return "\"\" (nothing)";
    const ordered_json inner = readable(result);
    return inner.is_string() ? inner.get<std::string>() : dump(inner);
  }
  return dump(result);
}

void Report::add(const json& request, const ordered_json& response,
                 const platform::ImagePtr& annotated) {
  // Any JSON value may arrive here: a line that is no request object is still an entry.
  const auto member = [&](const char* name) {
    return request.is_object() && request.contains(name) ? request[name] : json();
  };
  Entry e;
  e.op = member("op").is_string() ? member("op").get<std::string>() : std::string();
  e.caption = member("say").is_string() ? member("say").get<std::string>() : e.op;
  e.arguments = dump(readable(request.is_object() ? member("args") : request));
  e.failed = response.contains("error");
  // A failure value with its reason: a miss, shown as one.
  e.missed = !e.failed && response.contains("why");
  e.result = e.failed ? response["error"].get<std::string>() : prettyResult(response["result"]);
  if (e.missed) e.result += "\nwhy: " + dump(readable(response["why"]));
  e.ms = response.value("ms", 0.0);
  keep(std::move(e), annotated);
}

void Report::record(const Step& step) {
  Entry e;
  e.op = step.action;
  e.caption = step.action + " " + step.target.dump(-1, ' ', false, json::error_handler_t::replace);
  e.arguments = dump(readable(step.target));
  e.missed = !step.found;
  e.result = step.found && step.match ? dump(ordered_json(step.match->toJson()))
                                      : "missed: " + dump(readable(step.why));
  e.ms = step.ms;
  keep(std::move(e), annotatedStep(step));
}

void Report::section(std::string title) {
  const std::lock_guard hold(lock_);
  sections_.push_back({std::move(title), {}});
}

void Report::keep(Entry e, const platform::ImagePtr& annotated) {
  const std::lock_guard hold(lock_);
  if (sections_.empty()) sections_.push_back({"", {}});
  if (annotated) {
    const std::string name = "images/step-" + std::to_string(sections_.size()) + "-" +
                             std::to_string(sections_.back().entries.size() + 1) + ".png";
    if (const auto png = annotated->pngData()) {
      std::ofstream out(dir_ / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
      if (out.flush()) e.image = name;
    }
  }
  sections_.back().entries.push_back(std::move(e));
}

platform::ImagePtr annotatedStep(const Step& step) {
  if (step.screenshot.empty()) return nullptr;
  const auto shot = image::ImageManager::sharedInstance().getUIImage(step.screenshot);
  if (!shot) return nullptr;
  const json drawn = step.found && step.match ? step.match->toJson() : step.why;
  return image::annotate(shot, drawn.dump(-1, ' ', false, json::error_handler_t::replace), 1.0);
}

int Report::requests() const {
  const std::lock_guard hold(lock_);
  int n = 0;
  for (const auto& section : sections_) n += int(section.entries.size());
  return n;
}

int Report::failures() const {
  const std::lock_guard hold(lock_);
  int n = 0;
  for (const auto& section : sections_) {
    for (const auto& e : section.entries) n += e.failed;
  }
  return n;
}

int Report::misses() const {
  const std::lock_guard hold(lock_);
  int n = 0;
  for (const auto& section : sections_) {
    for (const auto& e : section.entries) n += e.missed;
  }
  return n;
}

double Report::totalMs() const {
  const std::lock_guard hold(lock_);
  double total = 0;
  for (const auto& section : sections_) {
    for (const auto& e : section.entries) total += e.ms;
  }
  return total;
}

bool Report::write() const {
  std::ostringstream html;
  html << std::fixed << std::setprecision(2);
  const auto summary = [&](const std::string& id, int entries, int failed, int missed, double ms) {
    html << "<div class=\"summary\"" << id << "><div><b class=\"requests\">" << entries
         << "</b>requests</div><div><b class=\"failures\">" << failed
         << "</b>failures</div><div><b class=\"misses\">" << missed
         << "</b>misses</div><div><b class=\"total\">" << ms << "</b>ms in all</div></div>\n";
  };
  html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" << escaped(title_)
       << "</title><style>" << kStyle << "</style></head><body>\n<h1>" << escaped(title_)
       << "</h1>\n";
  const ordered_json counts = {{"title", title_},
                               {"requests", requests()},
                               {"failures", failures()},
                               {"misses", misses()},
                               {"ms", totalMs()}};
  summary(" id=\"overall\"", counts["requests"], counts["failures"], counts["misses"],
          counts["ms"]);
  const std::lock_guard hold(lock_);
  int sectionNumber = 0;
  for (const auto& section : sections_) {
    ++sectionNumber;
    if (!section.title.empty()) {
      int failed = 0, missed = 0;
      double ms = 0;
      for (const auto& e : section.entries) {
        failed += e.failed;
        missed += e.missed;
        ms += e.ms;
      }
      html << "<h2 class=\"section\">" << escaped(section.title) << "</h2>\n";
      summary("", int(section.entries.size()), failed, missed, ms);
    }
    int step = 0;
    for (const auto& e : section.entries) {
      ++step;
      html << "<div class=\"entry"
           << (e.failed   ? " failed"
               : e.missed ? " missed"
                          : "")
           << "\" id=\"step-" << sectionNumber << "-" << step
           << "\"><div class=\"text\"><div class=\"caption\">" << step << ". " << escaped(e.caption)
           << "</div><div class=\"op\">" << escaped(e.op) << "</div><pre>" << escaped(e.arguments)
           << "</pre><div class=\"label\">"
           << (e.failed   ? "error"
               : e.missed ? "missed"
                          : "result")
           << "</div><pre class=\"result\">" << escaped(e.result) << "</pre><div class=\"ms\">"
           << e.ms << " ms</div></div>";
      if (!e.image.empty()) {
        html << "<div class=\"shot\"><a href=\"" << e.image << "\"><img src=\"" << e.image
             << "\" alt=\"step " << step << "\"></a></div>";
      }
      html << "</div>\n";
    }
  }
  html << "</body></html>\n";
  std::ofstream out(page());
  out << html.str();
  std::ofstream countsFile(dir_ / "summary.json");
  countsFile << counts.dump() << '\n';
  return static_cast<bool>(out.flush()) && static_cast<bool>(countsFile.flush());
}

bool writeScenariosPage(const std::filesystem::path& dir, const std::string& title,
                        const std::vector<ScenarioRun>& runs) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  ScenarioRun total;
  int failedScenarios = 0;
  for (const auto& r : runs) {
    total.requests += r.requests;
    total.failures += r.failures;
    total.misses += r.misses;
    total.ms += r.ms;
    total.seconds = std::max(total.seconds, r.seconds);
    failedScenarios += r.exitStatus != 0;
  }
  std::ostringstream html;
  html << std::fixed << std::setprecision(2);
  html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" << escaped(title)
       << "</title><style>" << kStyle << "</style></head><body>\n<h1>" << escaped(title)
       << "</h1>\n<div class=\"summary\" id=\"overall\"><div><b class=\"scenarios\">" << runs.size()
       << "</b>scenarios</div><div><b class=\"failed-scenarios\">" << failedScenarios
       << "</b>with errors</div><div><b class=\"requests\">" << total.requests
       << "</b>requests</div><div><b class=\"failures\">" << total.failures
       << "</b>failures</div><div><b class=\"misses\">" << total.misses
       << "</b>misses</div><div><b class=\"total\">" << total.ms
       << "</b>ms in all</div></div>\n<table class=\"scenarios\"><tr><th>scenario</th>"
          "<th>ended</th><th>requests</th><th>failures</th><th>misses</th><th>ms</th>"
          "<th>wall s</th></tr>\n";
  for (const auto& r : runs) {
    const std::string ended = r.exitStatus == 0    ? "ok"
                              : r.exitStatus == 1  ? "errors"
                              : r.exitStatus > 128 ? "signal " + std::to_string(r.exitStatus - 128)
                                                   : "status " + std::to_string(r.exitStatus);
    html << "<tr class=\"scenario" << (r.exitStatus ? " failed" : "") << "\"><td><a href=\""
         << escaped(r.folder) << "/index.html\">" << escaped(r.file) << "</a></td><td>" << ended
         << "</td><td>" << r.requests << "</td><td>" << r.failures << "</td><td>" << r.misses
         << "</td><td>" << r.ms << "</td><td>" << r.seconds << "</td></tr>\n";
  }
  html << "</table>\n</body></html>\n";
  std::ofstream out(dir / "index.html");
  out << html.str();
  return static_cast<bool>(out.flush());
}

}  // namespace vistrel::script
