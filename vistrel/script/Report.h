#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vistrel/platform/PlatformImage.h"
#include "vistrel/script/Waits.h"

namespace vistrel::script {

/// A run written as one HTML page that opens from the file system in any browser: a summary
/// (requests, failures, misses, total time) and one entry per request or script step with its
/// caption or operation, its arguments, its result pretty-printed, its time, and the annotated
/// screenshot where the result has places (a thumbnail opening the picture at full size); a miss
/// is shown as one, with the best candidate drawn and scored. Entries may fall into sections (a
/// scenario each), every section with its own summary under the overall one. Entries may come
/// from several threads.
class Report : public Recorder {
 public:
  /// Writes into `dir` (made when missing): index.html and images/; `title` heads the page.
  explicit Report(std::filesystem::path dir, std::string title = "vistrel run");

  /// One request and its response; `annotated` is the screenshot with the result drawn on it, or
  /// null.
  void add(const nlohmann::json& request, const nlohmann::ordered_json& response,
           const platform::ImagePtr& annotated);
  /// One step of the script layer (a find, wait or tap done from a program).
  void record(const Step& step) override;
  /// Entries from now on fall into a section of this title.
  void section(std::string title);
  /// Writes the page (again, with every entry so far) and its counts beside it (summary.json:
  /// title, requests, failures, misses, ms); false when it cannot be written.
  bool write() const;

  std::filesystem::path page() const { return dir_ / "index.html"; }
  int requests() const;
  int failures() const;
  int misses() const;
  double totalMs() const;

 private:
  struct Entry {
    std::string caption;
    std::string op;
    std::string arguments;  // pretty JSON
    std::string result;     // pretty JSON or text
    bool failed = false;
    bool missed = false;
    double ms = 0;
    std::string image;  // relative path, or empty
  };
  struct Section {
    std::string title;
    std::vector<Entry> entries;
  };
  void keep(Entry e, const platform::ImagePtr& annotated);

  std::filesystem::path dir_;
  std::string title_;
  mutable std::mutex lock_;
  std::vector<Section> sections_;
};

/// One scenario of a run of several, each in an engine of its own: its file, its report's folder
/// (relative to the run's report), how its engine ended and what its report counted.
struct ScenarioRun {
  std::string file;
  std::string folder;
  int exitStatus = 0;  // 0 without errors, 1 with, 128 + signal when one ended the engine
  double seconds = 0;  // wall time of its engine
  int requests = 0;
  int failures = 0;
  int misses = 0;
  double ms = 0;  // the operations' own time
};

/// Writes the page of a run of several scenarios into `dir`/index.html: the farm's total, then
/// one row per scenario with its own summary, linking to its report. False when it cannot be
/// written.
bool writeScenariosPage(const std::filesystem::path& dir, const std::string& title,
                        const std::vector<ScenarioRun>& runs);

/// The step's screenshot with its match (or, on a miss, its best candidate) drawn on it; null
/// when the screenshot is gone.
platform::ImagePtr annotatedStep(const Step& step);

/// A result for people: a JSON text inside a text is parsed and pretty-printed, other values as
/// they are.
std::string prettyResult(const nlohmann::ordered_json& result);

}  // namespace vistrel::script
