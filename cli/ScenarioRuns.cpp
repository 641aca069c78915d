#include "cli/ScenarioRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "vistrel/platform/Files.h"
#include "vistrel/platform/Process.h"
#include "vistrel/script/Report.h"

namespace vistrel::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Scenario {
  std::string file;
  std::string folder;  // its report's folder name
  fs::path output, errors;
  int processId = 0;
  bool started = false, ended = false, shown = false;
  Clock::time_point start;
  script::ScenarioRun run;
};

// A folder name for the n-th scenario: its number and the file's name without extension.
std::string folderName(std::size_t n, const std::string& file) {
  std::ostringstream name;
  name << std::setw(2) << std::setfill('0') << n + 1 << '-';
  for (const char c : fs::path(file).stem().string()) {
    name << (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_');
  }
  return name.str();
}

// A file's text, "" when it cannot be read (a scenario that never started writes none).
std::string readAll(const fs::path& path) {
  const auto bytes = platform::readWholeFile(path.string());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The counts a scenario's report wrote; its requests counted from its response lines without one.
void readCounts(Scenario& s, const fs::path& reportDir) {
  if (!reportDir.empty()) {
    const auto counts =
        nlohmann::json::parse(readAll(reportDir / s.folder / "summary.json"), nullptr, false);
    if (counts.is_object()) {
      s.run.requests = counts.value("requests", 0);
      s.run.failures = counts.value("failures", 0);
      s.run.misses = counts.value("misses", 0);
      s.run.ms = counts.value("ms", 0.0);
      return;
    }
  }
  std::istringstream lines(readAll(s.output));
  std::string line;
  while (std::getline(lines, line)) {
    const auto response = nlohmann::json::parse(line, nullptr, false);
    if (!response.is_object()) continue;
    ++s.run.requests;
    if (response.contains("error")) ++s.run.failures;
    if (response.contains("ms") && response["ms"].is_number())
      s.run.ms += response["ms"].get<double>();
  }
}

}  // namespace

int runScenarios(const std::vector<std::string>& files, const ScenarioOptions& options,
                 std::ostream& out, std::ostream& err) {
  const int parallel = std::max(1, options.parallel);
  const fs::path reportDir = options.reportDir;
  // Response lines and notices wait in files until shown: in the report's folders, or in a
  // folder of our own removed at the end.
  fs::path work;
  std::error_code error;
  if (reportDir.empty()) {
    std::string pattern = (fs::temp_directory_path(error) / "vistrel-run-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      err << "vistrel run: cannot make a temporary folder\n";
      return 1;
    }
    work = pattern;
  }
  std::vector<Scenario> scenarios(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    Scenario& s = scenarios[i];
    s.file = files[i];
    s.folder = folderName(i, files[i]);
    const fs::path folder = reportDir.empty() ? work / s.folder : reportDir / s.folder;
    fs::create_directories(folder, error);
    s.output = folder / "responses.jsonl";
    s.errors = folder / "notices.txt";
    s.run.file = s.file;
    s.run.folder = s.folder;
  }
  const std::string self = platform::ownExecutable();
  const auto startNext = [&](Scenario& s) {
    std::vector<std::string> argv{self, "run", s.file};
    if (!reportDir.empty()) argv.insert(argv.end(), {"--report", (reportDir / s.folder).string()});
    for (const auto& [name, value] : options.kept)
      argv.insert(argv.end(), {"--set", name + "=" + value});
    s.started = true;
    s.start = Clock::now();
    const auto pid = platform::startProgramWithOutput(argv, s.output.string(), s.errors.string());
    if (!pid) {
      s.ended = true;
      s.run.exitStatus = 127;
      std::ofstream(s.errors) << "cannot start " << self << '\n';
      return;
    }
    s.processId = *pid;
  };
  // Shows, in file order, every scenario that has ended and has no unfinished one before it.
  const auto showEnded = [&] {
    for (auto& s : scenarios) {
      if (!s.ended) return;
      if (s.shown) continue;
      s.shown = true;
      out << readAll(s.output) << std::flush;
      std::istringstream notices(readAll(s.errors));
      std::string line;
      while (std::getline(notices, line)) err << s.file << ": " << line << '\n';
      if (s.run.exitStatus > 1) {
        err << s.file << ": its engine ended with "
            << (s.run.exitStatus > 128 ? "signal " + std::to_string(s.run.exitStatus - 128)
                                       : "status " + std::to_string(s.run.exitStatus))
            << '\n';
      }
    }
  };
  std::size_t next = 0;
  int running = 0;
  while (true) {
    while (running < parallel && next < scenarios.size()) {
      startNext(scenarios[next++]);
      running += !scenarios[next - 1].ended;
    }
    bool changed = false;
    for (auto& s : scenarios) {
      if (!s.started || s.ended) continue;
      if (const auto status = platform::programEnded(s.processId, false)) {
        s.ended = true;
        s.run.exitStatus = *status;
        s.run.seconds = std::chrono::duration<double>(Clock::now() - s.start).count();
        readCounts(s, reportDir);
        --running;
        changed = true;
      }
    }
    if (changed || running == 0) showEnded();
    if (running == 0 && next == scenarios.size()) break;
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  showEnded();
  int status = 0;
  for (const auto& s : scenarios) status = std::max(status, s.run.exitStatus ? 1 : 0);
  if (!reportDir.empty()) {
    std::vector<script::ScenarioRun> runs;
    for (const auto& s : scenarios) runs.push_back(s.run);
    if (!script::writeScenariosPage(
            reportDir, "vistrel run: " + std::to_string(files.size()) + " scenarios", runs)) {
      err << "vistrel run: cannot write the report into " << reportDir.string() << '\n';
      return 1;
    }
    err << "vistrel run: report written to " << (reportDir / "index.html").string() << '\n';
  } else {
    fs::remove_all(work, error);
  }
  return status;
}

}  // namespace vistrel::cli
