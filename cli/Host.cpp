#include "cli/Host.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "vistrel/image/Annotation.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/platform/Base64.h"
#include "vistrel/platform/Files.h"
#include "vistrel/platform/PlatformImage.h"
#include "vistrel/platform/Text.h"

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

// Replaces each ${NAME} by the kept text.
std::string substitute(std::string_view text,
                       const std::map<std::string, std::string, std::less<>>& kept) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const auto found = kept.find(name);
    if (found == kept.end()) throw RequestError("unknown ${" + std::string(name) + "}");
    out.append(text.substr(at, open - at));
    out += found->second;
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

std::optional<platform::Bytes> sourceBytes(const json& arg, const Param& param) {
  if (arg.contains("file") && arg["file"].is_string()) return readFile(arg["file"]);
  if (arg.contains("base64") && arg["base64"].is_string()) {
    const auto bytes = platform::base64Decode(arg["base64"].get<std::string>());
    if (!bytes) throw RequestError("argument " + param.name + ": invalid base64");
    return bytes;
  }
  throw RequestError("argument " + param.name + ": expected null, {\"file\": PATH} or " +
                     "{\"base64\": TEXT}");
}

bool writeFile(const std::string& path, const platform::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

ArgValue Host::convert(const json& arg, const Param& param) const {
  const auto& kept = kept_;
  const auto wrongKind = [&] {
    return RequestError("argument " + param.name + ": expected " +
                        std::string(kindName(param.kind)) + ", found " + arg.type_name());
  };
  switch (param.kind) {
    case ArgKind::text:
      if (!arg.is_string()) throw wrongKind();
      return substitute(arg.get<std::string>(), kept);
    case ArgKind::optionalText:
      if (arg.is_null()) return std::monostate{};
      if (!arg.is_string()) throw wrongKind();
      return substitute(arg.get<std::string>(), kept);
    case ArgKind::image: {
      if (arg.is_null()) return std::monostate{};
      if (!arg.is_object()) throw wrongKind();
      const auto bytes = sourceBytes(arg, param);
      if (!bytes) return std::monostate{};
      auto image = platform::PlatformImage::decode(*bytes);
      if (!image) return std::monostate{};
      return image;
    }
    case ArgKind::bytes: {
      if (arg.is_null()) return std::monostate{};
      if (!arg.is_object()) throw wrongKind();
      auto bytes = sourceBytes(arg, param);
      if (!bytes) return std::monostate{};
      return std::move(*bytes);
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
        id = substitute(arg.get<std::string>(), kept);
      } else if (arg.is_object() && arg.size() == 1 && arg.contains("handle") &&
                 arg["handle"].is_string()) {
        id = substitute(arg["handle"].get<std::string>(), kept);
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
                                    const std::string& resultText) const {
  if (image::placesIn(resultText) == 0) return nullptr;
  std::string imageId;
  double scale = 1;
  if (request.contains("annotate") && request["annotate"].is_object()) {
    const json& a = request["annotate"];
    if (a.contains("image") && a["image"].is_string()) {
      imageId = substitute(a["image"].get<std::string>(), kept_);
    }
    if (a.contains("scale") && a["scale"].is_number()) scale = a["scale"].get<double>();
  }
  // Otherwise the image the request itself names.
  if (imageId.empty()) imageId = requestImage;
  if (imageId.empty()) return nullptr;
  return image::annotate(image::ImageManager::sharedInstance().getUIImage(imageId), resultText,
                         scale);
}

ordered_json Host::handleRequest(const json& request) {
  ordered_json response = ordered_json::object();
  platform::ImagePtr annotated;
  try {
    if (!request.is_object()) throw RequestError("request is not a JSON object");
    if (request.contains("id")) response["id"] = request["id"];
    if (!request.contains("op") || !request["op"].is_string()) {
      throw RequestError("request has no \"op\" text");
    }
    const std::string name = request["op"];
    const json args = request.value("args", json::array());
    if (!args.is_array()) throw RequestError("\"args\" is not an array");
    const Operation* found = findOperation(name, args.size());
    if (!found) throw RequestError("unknown operation: " + name);
    const Operation& op = *found;
    if (args.size() != op.params.size()) {
      throw RequestError(name + " takes " + std::to_string(op.params.size()) +
                         " argument(s), got " + std::to_string(args.size()));
    }
    std::optional<std::string> as;
    if (request.contains("as")) {
      if (!request["as"].is_string()) throw RequestError("\"as\" is not a text");
      as = request["as"].get<std::string>();
    }
    std::optional<std::string> save;
    if (request.contains("save")) {
      if (!request["save"].is_string()) throw RequestError("\"save\" is not a text");
      save = request["save"].get<std::string>();
    }
    std::vector<ArgValue> values;
    for (std::size_t i = 0; i < args.size(); ++i) {
      values.push_back(convert(args[i], op.params[i]));
    }
    // The handle an operation closes; its object lives on in the arguments until the call ends.
    std::optional<std::string> closing;
    if (op.closesHandle && !op.params.empty()) {
      for (const auto& [id, object] : handles_) {
        if (object.object == std::get<HandleObject>(values.front()).object) closing = id;
      }
    }

    const std::string requestImage =
        request.contains("annotate") || report_ ? namedImage(values) : std::string();
    const auto start = std::chrono::steady_clock::now();
    const Result result = op.run(Arguments(std::move(values)));
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;

    ordered_json out;
    if (const auto* text = std::get_if<std::string>(&result)) {
      out = *text;
      if (as) kept_[*as] = *text;
    } else if (const auto* flag = std::get_if<bool>(&result)) {
      out = *flag;
    } else if (const auto* image = std::get_if<platform::ImagePtr>(&result); image && *image) {
      const auto& img = **image;
      out = {{"width", img.width()},
             {"height", img.height()},
             {"scale", img.scale()},
             {"orientation", platform::orientationName(img.orientation())}};
      if (save) {
        const auto png = img.pngData();
        if (!png || !writeFile(*save, *png)) throw RequestError("cannot write " + *save);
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
        if (!writeFile(*save, *bytes)) throw RequestError("cannot write " + *save);
        out["file"] = *save;
      } else {
        out["base64"] = platform::base64Encode(*bytes);
      }
    }
    if (closing) handles_.erase(*closing);
    response["result"] = out;
    response["ms"] = ms.count();
    // The result drawn on its screenshot, for the "annotate" member and the report.
    if (const auto* text = std::get_if<std::string>(&result);
        text && (request.contains("annotate") || report_)) {
      annotated = annotation(request, requestImage, *text);
      if (request.contains("annotate")) {
        const json& a = request["annotate"];
        const std::string file = a.is_string() ? a.get<std::string>() : a.value("file", "");
        if (!file.empty() && annotated) {
          const auto png = annotated->pngData();
          if (!png || !writeFile(file, *png)) throw RequestError("cannot write " + file);
          response["annotated"] = file;
        }
      }
    }
  } catch (const RequestError& e) {
    response.erase("result");
    response.erase("ms");
    response["error"] = e.what();
  } catch (const std::exception& e) {
    response.erase("result");
    response.erase("ms");
    response["error"] = std::string("request failed: ") + e.what();
  }
  if (report_) report_->add(request, response, annotated);
  return response;
}

std::string Host::handle(std::string_view line) {
  if (platform::jsonDepth(line) > platform::kMaxJsonDepth) {
    return dumpLine(
        ordered_json{{"error", "request nested deeper than " +
                                   std::to_string(platform::kMaxJsonDepth) + " levels"}});
  }
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded()) {
    return dumpLine(ordered_json{{"error", "not JSON"}});
  }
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
