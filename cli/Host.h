#pragma once

#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Operations.h"
#include "cli/Report.h"

namespace vistrel::cli {

/// Runs the line protocol: one JSON request in, one JSON response out, in order, keeping the
/// texts named by "as" for later "${NAME}" references.
class Host {
 public:
  /// The response line (without line break) to one request line.
  std::string handle(std::string_view line);

  /// The response to one request object, for callers that build requests themselves.
  nlohmann::ordered_json handleRequest(const nlohmann::json& request);

  /// Answers every non-blank line of `in` on `out`, flushing each response.
  void serve(std::istream& in, std::ostream& out);

  /// The text kept under `name`, if any.
  std::optional<std::string> kept(const std::string& name) const;
  /// How many handles are open.
  std::size_t openHandles() const { return handles_.size(); }

  /// Every request from now on is added to the report (with its annotated screenshot).
  void setReport(Report* report) { report_ = report; }

 private:
  ArgValue convert(const nlohmann::json& arg, const Param& param) const;
  // The screenshot with the result drawn on it: the image named by the request's "annotate"
  // member, or by its "imageId"; null when the result has no places or there is no image.
  platform::ImagePtr annotation(const nlohmann::json& request, const std::string& requestImage,
                                const std::string& resultText) const;
  // The "imageId" of the request's JSON parameter text, if it has one.
  static std::string namedImage(const std::vector<ArgValue>& values);

  std::map<std::string, std::string, std::less<>> kept_;
  std::map<std::string, HandleObject, std::less<>> handles_;
  std::uint64_t nextHandle_ = 1;
  Report* report_ = nullptr;
};

/// The arguments of `vistrel call OP ARG ...` as a request: "@PATH" stands for a file for image
/// and bytes parameters; numeric parameters are read from their text.
nlohmann::json callRequest(const Operation& op, const std::vector<std::string>& args);

/// Dumps JSON as one line, replacing invalid UTF-8 instead of failing.
std::string dumpLine(const nlohmann::ordered_json& value);

}  // namespace vistrel::cli
