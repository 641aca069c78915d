#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vistrel/platform/PlatformImage.h"

namespace vistrel::cli {

/// A run written as one HTML page that opens from the file system in any browser: a summary
/// (requests, failures, total time) and one entry per request with its caption or operation,
/// its arguments, its result pretty-printed, its time, and the annotated screenshot where the
/// result has places (a thumbnail opening the picture at full size).
class Report {
 public:
  /// Writes into `dir` (made when missing): index.html and images/; `title` heads the page.
  explicit Report(std::filesystem::path dir, std::string title = "vistrel run");

  /// One request and its response; `annotated` is the screenshot with the result drawn on it, or
  /// null.
  void add(const nlohmann::json& request, const nlohmann::ordered_json& response,
           const platform::ImagePtr& annotated);
  /// Writes the page (again, with every entry so far); false when it cannot be written.
  bool write() const;

  std::filesystem::path page() const { return dir_ / "index.html"; }
  int requests() const { return int(entries_.size()); }
  int failures() const;
  double totalMs() const;

 private:
  struct Entry {
    std::string caption;
    std::string op;
    std::string arguments;  // pretty JSON
    std::string result;     // pretty JSON or text
    bool failed = false;
    double ms = 0;
    std::string image;  // relative path, or empty
  };
  std::filesystem::path dir_;
  std::string title_;
  std::vector<Entry> entries_;
};

/// A result for people: a JSON text inside a text is parsed and pretty-printed, other values as
/// they are.
std::string prettyResult(const nlohmann::ordered_json& result);

}  // namespace vistrel::cli
