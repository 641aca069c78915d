#pragma once

#include <cstddef>
#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Operations.h"
#include "vistrel/script/Report.h"

namespace vistrel::cli {

/// What the texts of one request may expand to through "${NAME}" references, in all.
inline constexpr std::size_t kMaxExpansionBytes = std::size_t{64} << 20;

/// Runs the line protocol: one JSON request in, one JSON response out, in order, keeping the
/// texts named by "as" for later "${NAME}" references ("$${" stands for a literal "${").
class Host {
 public:
  Host() = default;
  /// Releases every handle still open, side by side (a device's session end may wait for its
  /// server's time limit).
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /// The response line (without line break) to one request line.
  std::string handle(std::string_view line);

  /// The response to one request object, for callers that build requests themselves.
  nlohmann::ordered_json handleRequest(const nlohmann::json& request);

  /// Answers every non-blank line of `in` on `out`, flushing each response.
  void serve(std::istream& in, std::ostream& out);

  /// Keeps `value` under `name` for later "${NAME}" references, as a request's "as" does.
  void keep(const std::string& name, std::string value) { kept_[name] = std::move(value); }
  /// The text kept under `name`, if any.
  std::optional<std::string> kept(const std::string& name) const;
  /// How many handles are open.
  std::size_t openHandles() const { return handles_.size(); }
  /// How many requests were answered with an error so far.
  std::size_t errors() const { return errors_; }

  /// Every request from now on is added to the report (with its annotated screenshot).
  void setReport(script::Report* report) { report_ = report; }

 private:
  ArgValue convert(const nlohmann::json& arg, const Param& param);
  // Replaces each ${NAME} by the kept text, within the request's expansion bound.
  std::string substitute(std::string_view text);
  nlohmann::json substituteAll(const nlohmann::json& value);
  // The screenshot with the result drawn on it: the image named by the request's "annotate"
  // member, or by its "imageId"; null when the result has no places or there is no image.
  platform::ImagePtr annotation(const nlohmann::json& request, const std::string& requestImage,
                                const std::string& resultText);
  // The "imageId" of the request's JSON parameter text, if it has one.
  static std::string namedImage(const std::vector<ArgValue>& values);
  nlohmann::ordered_json answer(const nlohmann::json& request, platform::ImagePtr& annotated);

  std::map<std::string, std::string, std::less<>> kept_;
  std::map<std::string, HandleObject, std::less<>> handles_;
  std::uint64_t nextHandle_ = 1;
  std::size_t expanded_ = 0;  // bytes expanded by the request being converted
  std::size_t errors_ = 0;
  script::Report* report_ = nullptr;
};

/// The arguments of `vistrel call OP ARG ...` as a request: "@PATH" stands for a file for image
/// and bytes parameters; numeric parameters are read from their text.
nlohmann::json callRequest(const Operation& op, const std::vector<std::string>& args);

/// Dumps JSON as one line, replacing invalid UTF-8 instead of failing.
std::string dumpLine(const nlohmann::ordered_json& value);

/// Writes the bytes to a regular file (made or truncated), refusing anything else (a pipe that
/// nobody reads, a terminal, a device): absent on success, else the reason.
std::optional<std::string> writeRegularFile(const std::string& path, const platform::Bytes& bytes);

}  // namespace vistrel::cli
