#include "cli/Host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "vistrel/image/Annotation.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/platform/Base64.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/Files.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/platform/Text.h"
#include "vistrel/script/Report.h"

namespace vistrel::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// An unusable request: its message becomes the response's "error".
struct RequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file argument's bytes; a path that cannot be read is an error of the request.
platform::Bytes readFile(const std::string& path) {
  std::string why;
  auto bytes = platform::readWholeFile(path, &why);
  if (!bytes) throw RequestError("cannot read " + path + ": " + why);
  return std::move(*bytes);
}

// The bytes of a {"file": PATH} or {"base64": TEXT} argument, and where they came from.
std::pair<platform::Bytes, std::string> sourceBytes(const json& arg, const Param& param) {
  if (arg.contains("file") && arg["file"].is_string()) {
    const std::string path = arg["file"];
    return {readFile(path), path};
  }
  if (arg.contains("base64") && arg["base64"].is_string()) {
    auto bytes = platform::base64Decode(arg["base64"].get<std::string>());
    if (!bytes) throw RequestError("argument " + param.name + ": invalid base64");
    return {std::move(*bytes), "the base64 text"};
  }
  throw RequestError("argument " + param.name + ": expected null, {\"file\": PATH} or " +
                     "{\"base64\": TEXT}");
}

// Whether an answer is a failure value ("", null, false, "null").
bool failureValue(const ordered_json& result) {
  return result.is_null() || result == false || result == "" || result == "null";
}

}  // namespace

std::optional<std::string> writeRegularFile(const std::string& path, const platform::Bytes& bytes) {
  if (path.empty()) return "no file named";
  struct stat there {};
  if (::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) return "not a regular file";
  // Not waiting for a reader: a pipe nobody reads fails at once instead of blocking.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  bool written = ::ftruncate(fd, 0) == 0;
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += std::size_t(n);
  }
  const int error = errno;
  if (::close(fd) != 0 || !written) return std::string(std::strerror(written ? errno : error));
  return std::nullopt;
}

Host::~Host() {
  // A device's session end may take its server's time limit: all of them at once.
  std::vector<std::thread> closing;
  for (auto& [id, handle] : handles_) {
    closing.emplace_back([object = std::move(handle.object)]() mutable { object.reset(); });
  }
  handles_.clear();
  for (auto& t : closing) t.join();
}

std::string Host::substitute(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    // "$${" is a literal "${".
    if (open > at && text[open - 1] == '$') {
      out.append(text.substr(at, open - 1 - at));
      out += "${";
      at = open + 2;
      continue;
    }
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const auto found = kept_.find(name);
    if (found == kept_.end()) throw RequestError("unknown ${" + std::string(name) + "}");
    expanded_ += found->second.size();
    if (expanded_ > kMaxExpansionBytes) {
      throw RequestError("the request's ${NAME} references expand to more than " +
                         std::to_string(kMaxExpansionBytes >> 20) + " MiB");
    }
    out.append(text.substr(at, open - at));
    out += found->second;
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

json Host::substituteAll(const json& value) {
  if (value.is_string()) return substitute(value.get<std::string>());
  if (value.is_array()) {
    json out = json::array();
    for (const auto& v : value) out.push_back(substituteAll(v));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [k, v] : value.items()) out[k] = substituteAll(v);
    return out;
  }
  return value;
}

ArgValue Host::convert(const json& arg, const Param& param) {
  const auto wrongKind = [&] {
    return RequestError("argument " + param.name + ": expected " +
                        std::string(kindName(param.kind)) + ", found " + arg.type_name());
  };
  switch (param.kind) {
    case ArgKind::text:
      if (!arg.is_string()) throw wrongKind();
      return substitute(arg.get<std::string>());
    case ArgKind::jsonText:
      // The JSON text, or the JSON value itself (its texts expanded before it is written).
      if (arg.is_string()) return substitute(arg.get<std::string>());
      if (arg.is_object() || arg.is_array()) {
        return substituteAll(arg).dump(-1, ' ', false, json::error_handler_t::replace);
      }
      throw wrongKind();
    case ArgKind::optionalText:
      if (arg.is_null()) return std::monostate{};
      if (!arg.is_string()) throw wrongKind();
      return substitute(arg.get<std::string>());
    case ArgKind::image: {
      if (arg.is_null()) return std::monostate{};
      if (!arg.is_object()) throw wrongKind();
      const auto [bytes, from] = sourceBytes(arg, param);
      platform::clearLastError();
      auto image = platform::PlatformImage::decode(bytes);
      if (!image) {
        const std::string reason = platform::lastError();
        throw RequestError("argument " + param.name + ": " + from + " does not decode as an image" +
                           (reason.empty() ? "" : " (" + reason + ")"));
      }
      return image;
    }
    case ArgKind::bytes: {
      if (arg.is_null()) return std::monostate{};
      if (!arg.is_object()) throw wrongKind();
      return sourceBytes(arg, param).first;
    }
    case ArgKind::real:
      if (arg.is_boolean()) return arg.get<bool>() ? 1.0 : 0.0;
      if (!arg.is_number()) throw wrongKind();
      return arg.get<double>();
    case ArgKind::integer:
      if (arg.is_boolean()) return std::int64_t{arg.get<bool>() ? 1 : 0};
      if (arg.is_number_integer() && !arg.is_number_unsigned()) return arg.get<std::int64_t>();
      if (arg.is_number()) {
        const double d = arg.get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
      }
      throw wrongKind();
    case ArgKind::boolean:
      if (arg.is_boolean()) return arg.get<bool>();
      if (arg.is_number()) return arg.get<double>() != 0;
      throw wrongKind();
    case ArgKind::any:
      return arg;
    case ArgKind::handle: {
      std::string id;
      if (arg.is_string()) {
        id = substitute(arg.get<std::string>());
      } else if (arg.is_object() && arg.size() == 1 && arg.contains("handle") &&
                 arg["handle"].is_string()) {
        id = substitute(arg["handle"].get<std::string>());
      } else {
        throw RequestError("argument " + param.name + ": expected a handle, \"ID\" or " +
                           "{\"handle\": \"ID\"}, found " + arg.type_name());
      }
      const auto found = handles_.find(id);
      if (found == handles_.end()) {
        throw RequestError("argument " + param.name + ": no open handle " + id);
      }
      if (found->second.className != param.handleClass) {
        throw RequestError("argument " + param.name + ": handle " + id + " is a " +
                           found->second.className + ", not a " + param.handleClass);
      }
      return found->second;
    }
  }
  throw wrongKind();
}

std::string dumpLine(const ordered_json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Host::namedImage(const std::vector<ArgValue>& values) {
  for (const auto& value : values) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text || !text->starts_with('{') || !platform::jsonDepthAllowed(*text, "annotate"))
      continue;
    const json args = json::parse(*text, nullptr, false);
    if (args.is_object() && args.contains("imageId") && args["imageId"].is_string()) {
      return args["imageId"].get<std::string>();
    }
  }
  return {};
}

platform::ImagePtr Host::annotation(const json& request, const std::string& requestImage,
                                    const std::string& resultText) {
  if (image::placesIn(resultText) == 0) return nullptr;
  std::string imageId;
  double scale = 1;
  if (request.contains("annotate") && request["annotate"].is_object()) {
    const json& a = request["annotate"];
    if (a.contains("image") && a["image"].is_string()) {
      imageId = substitute(a["image"].get<std::string>());
    }
    if (a.contains("scale") && a["scale"].is_number()) scale = a["scale"].get<double>();
  }
  // Otherwise the image the request itself names.
  if (imageId.empty()) imageId = requestImage;
  if (imageId.empty()) return nullptr;
  return image::annotate(image::ImageManager::sharedInstance().getUIImage(imageId), resultText,
                         scale);
}

ordered_json Host::answer(const json& request, platform::ImagePtr& annotated) {
  ordered_json response = ordered_json::object();
  if (!request.is_object()) throw RequestError("request is not a JSON object");
  if (request.contains("id")) response["id"] = request["id"];
  if (!request.contains("op") || !request["op"].is_string()) {
    throw RequestError("request has no \"op\" text");
  }
  const std::string name = request["op"];
  const json args = request.contains("args") ? request["args"] : json::array();
  if (!args.is_array()) throw RequestError("\"args\" is not an array");
  const Operation* found = findOperation(name, args.size());
  if (!found) throw RequestError("unknown operation: " + name);
  const Operation& op = *found;
  if (args.size() != op.params.size()) {
    throw RequestError(name + " takes " + std::to_string(op.params.size()) +
                       " argument(s), got " + std::to_string(args.size()));
  }
  const auto path = [&](const char* member) -> std::optional<std::string> {
    if (!request.contains(member)) return std::nullopt;
    const json& value = request[member];
    std::string file;
    if (value.is_string()) {
      file = value.get<std::string>();
    } else if (std::string_view(member) == "annotate" && value.is_object()) {
      // {"image": ID, "scale": S} alone draws for the report; "file" writes it too.
      if (!value.contains("file")) return std::nullopt;
      if (!value["file"].is_string()) throw RequestError("\"annotate\": \"file\" is not a path");
      file = value["file"].get<std::string>();
    } else {
      throw RequestError(std::string("\"") + member + "\" is not a file path");
    }
    if (file.empty()) throw RequestError(std::string("\"") + member + "\" names no file");
    return file;
  };
  std::optional<std::string> as;
  if (request.contains("as")) {
    if (!request["as"].is_string()) throw RequestError("\"as\" is not a text");
    as = request["as"].get<std::string>();
  }
  const auto save = path("save");
  const auto annotateFile = path("annotate");

  expanded_ = 0;
  std::vector<ArgValue> values;
  for (std::size_t i = 0; i < args.size(); ++i) values.push_back(convert(args[i], op.params[i]));
  // The handle an operation closes; its object lives on in the arguments until the call ends.
  std::optional<std::string> closing;
  if (op.closesHandle && !op.params.empty()) {
    for (const auto& [id, object] : handles_) {
      if (object.object == std::get<HandleObject>(values.front()).object) closing = id;
    }
  }

  const bool drawing = request.contains("annotate") || report_;
  const std::string requestImage = drawing ? namedImage(values) : std::string();
  // The script layer's steps inside the operation (a wait, a tap) are drawn on their own
  // screenshots, which they release before the operation answers.
  struct Steps : script::Recorder {
    platform::ImagePtr drawn;
    void record(const script::Step& step) override { drawn = script::annotatedStep(step); }
  };
  const auto steps = drawing ? std::make_shared<Steps>() : nullptr;
  const auto previous = drawing ? script::setRecorder(steps) : nullptr;
  platform::clearLastError();
  const auto start = std::chrono::steady_clock::now();
  Result result;
  try {
    result = op.run(values);
  } catch (...) {
    if (drawing) script::setRecorder(previous);
    throw;
  }
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
  if (drawing) script::setRecorder(previous);
  const std::string reason = platform::lastError();

  const auto writeOut = [&](const std::string& file, const platform::Bytes& bytes) {
    if (const auto problem = writeRegularFile(file, bytes)) {
      throw RequestError("cannot write " + file + ": " + *problem);
    }
  };
  const auto saveImage = [&](const platform::ImagePtr& image) {
    const auto png = image ? image->pngData() : std::nullopt;
    if (!png) throw RequestError("cannot encode the image for " + *save);
    writeOut(*save, *png);
  };
  ordered_json out;
  std::optional<ordered_json> why;
  if (auto* failure = std::get_if<Failure>(&result)) {
    out = failure->value;
    why = failure->why;
  } else if (const auto* text = std::get_if<std::string>(&result)) {
    out = *text;
    if (as) kept_[*as] = *text;
    if (save && !text->empty()) {
      // A text result naming a stored image saves that image.
      const auto stored = image::ImageManager::sharedInstance().getUIImage(*text);
      if (!stored) throw RequestError("\"save\": the result names no stored image");
      saveImage(stored);
      response["file"] = *save;
    }
  } else if (const auto* flag = std::get_if<bool>(&result)) {
    out = *flag;
  } else if (const auto* image = std::get_if<platform::ImagePtr>(&result); image && *image) {
    const auto& img = **image;
    out = {{"width", img.width()},
           {"height", img.height()},
           {"scale", img.scale()},
           {"orientation", platform::orientationName(img.orientation())}};
    if (save) {
      saveImage(*image);
      out["file"] = *save;
    }
  } else if (const auto* made = std::get_if<HandleObject>(&result)) {
    if (!made->object) {
      out = nullptr;
    } else {
      const std::string id = "h" + std::to_string(nextHandle_++);
      handles_[id] = *made;
      out = {{"handle", id}};
      if (as) kept_[*as] = id;
    }
  } else if (const auto* bytes = std::get_if<platform::Bytes>(&result)) {
    out = {{"size", bytes->size()}};
    if (save) {
      writeOut(*save, *bytes);
      out["file"] = *save;
    } else {
      out["base64"] = platform::base64Encode(*bytes);
    }
  } else if (const auto* value = std::get_if<json>(&result)) {
    out = ordered_json(*value);
    if (as) kept_[*as] = value->is_string() ? value->get<std::string>() : value->dump();
  }
  if (save && (std::holds_alternative<bool>(result) || std::holds_alternative<json>(result) ||
               (std::holds_alternative<HandleObject>(result) && !out.is_null()))) {
    throw RequestError("\"save\": the result is no image or bytes");
  }
  if (closing) handles_.erase(*closing);
  response["result"] = out;
  response["ms"] = ms.count();
  // A failure value says why where the library wrote its reason.
  if (!why && failureValue(out) && !reason.empty()) why = reason;
  if (why) response["why"] = *why;
  // The result drawn on its screenshot, for the "annotate" member and the report.
  std::string places;
  if (const auto* text = std::get_if<std::string>(&result)) places = *text;
  if (const auto* value = std::get_if<json>(&result)) places = value->dump();
  if (steps && steps->drawn) {
    annotated = steps->drawn;
  } else if (!places.empty() && drawing) {
    annotated = annotation(request, requestImage, places);
  }
  if (annotateFile && annotated) {
    const auto png = annotated->pngData();
    if (!png) throw RequestError("cannot encode the annotated image");
    writeOut(*annotateFile, *png);
    response["annotated"] = *annotateFile;
  }
  return response;
}

ordered_json Host::handleRequest(const json& request) {
  platform::ImagePtr annotated;
  ordered_json response;
  try {
    response = answer(request, annotated);
  } catch (const std::exception& e) {
    response = ordered_json::object();
    if (request.is_object() && request.contains("id")) response["id"] = request["id"];
    // The request's own faults and arguments an operation refuses (a target that is no target)
    // are said as they are; anything else failed inside.
    const bool ours = dynamic_cast<const RequestError*>(&e) != nullptr ||
                      dynamic_cast<const std::invalid_argument*>(&e) != nullptr;
    response["error"] = ours ? std::string(e.what()) : std::string("request failed: ") + e.what();
  }
  if (response.contains("error")) ++errors_;
  if (report_) report_->add(request, response, annotated);
  return response;
}

std::string Host::handle(std::string_view line) {
  const auto refused = [&](std::string why) {
    ++errors_;
    const ordered_json response{{"error", std::move(why)}};
    if (report_) report_->add(json(std::string(line.substr(0, 300))), response, nullptr);
    return dumpLine(response);
  };
  if (platform::jsonDepth(line) > platform::kMaxJsonDepth) {
    return refused("request nested deeper than " + std::to_string(platform::kMaxJsonDepth) +
                   " levels");
  }
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded()) return refused("not JSON");
  return dumpLine(handleRequest(request));
}

void Host::serve(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    out << handle(line) << '\n' << std::flush;
  }
}

std::optional<std::string> Host::kept(const std::string& name) const {
  const auto found = kept_.find(name);
  if (found == kept_.end()) return std::nullopt;
  return found->second;
}

json callRequest(const Operation& op, const std::vector<std::string>& args) {
  const Operation& chosen = *findOperation(op.name, args.size());
  json list = json::array();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const ArgKind kind = i < chosen.params.size() ? chosen.params[i].kind : ArgKind::text;
    if ((kind == ArgKind::image || kind == ArgKind::bytes) && arg.starts_with('@')) {
      list.push_back({{"file", arg.substr(1)}});
    } else if (kind == ArgKind::real || kind == ArgKind::integer || kind == ArgKind::boolean ||
               kind == ArgKind::any) {
      const json number = json::parse(arg, nullptr, false);
      list.push_back(number.is_discarded() ? json(arg) : number);
    } else {
      list.push_back(arg);
    }
  }
  return {{"op", chosen.name}, {"args", list}};
}

}  // namespace vistrel::cli
