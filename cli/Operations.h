#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vistrel/platform/PlatformImage.h"

namespace vistrel::cli {

/// The kind of one argument of an operation: `jsonText` is a text holding JSON (the host also
/// takes the JSON value itself); `any` takes any JSON value as it is; `handle` names an object an
/// earlier request made.
enum class ArgKind { text, jsonText, optionalText, image, bytes, real, integer, boolean, any, handle };

std::string_view kindName(ArgKind kind);

struct Param {
  std::string name;
  ArgKind kind;
  /// For a handle: the class of the object it must name.
  std::string handleClass = {};
};

/// A JSON text argument of an operation.
struct JsonText {
  std::string text;
};

/// An object a request made and later requests act on: its class and the object.
struct HandleObject {
  std::string className;
  std::shared_ptr<void> object;
};

/// An argument after conversion: absent, a text, a number, a boolean, an image, bytes, a JSON
/// value or a handle's object.
using ArgValue = std::variant<std::monostate, std::string, double, std::int64_t, bool,
                              platform::ImagePtr, platform::Bytes, nlohmann::json, HandleObject>;

/// A failure value with its reason: answered as "result": value and "why": reason.
struct Failure {
  nlohmann::json value;
  nlohmann::json why;
};

/// What an operation answers: a text, a boolean, nothing (absent), an image, bytes, a new object
/// (answered as a handle), a JSON value (answered as it is) or a failure with its reason.
using Result = std::variant<std::string, bool, std::monostate, platform::ImagePtr, platform::Bytes,
                            HandleObject, nlohmann::json, Failure>;

/// One operation of the host: bound from a callable (cli/Binding.h), so that its declared
/// arguments are what it reads.
struct Operation {
  std::string name;
  std::vector<Param> params;
  std::string summary;
  /// Runs on arguments converted as `params` declare.
  std::function<Result(std::vector<ArgValue>&)> run;
  /// The operation ends the life of the handle it takes first.
  bool closesHandle = false;
};

/// The operations, grouped by the part of the library each serves.
std::vector<Operation> imageOperations();        // registry, transforms, image and byte helpers
std::vector<Operation> recognitionOperations();  // colours, pictures, text on stored images
std::vector<Operation> nodeOperations();         // element trees, selectors, XPath
std::vector<Operation> fileOperations();         // files, paths, settings, text streams
std::vector<Operation> httpOperations();
std::vector<Operation> deviceServiceOperations();  // album, audio, clipboard, URLs
std::vector<Operation> gestureOperations();
std::vector<Operation> screenOperations();  // WebDriver and desktop devices
std::vector<Operation> scriptOperations();  // targets: locate, find, wait, tap

/// Every operation the host can call, by name; a name may stand for several operations that
/// take different numbers of arguments.
const std::multimap<std::string, Operation, std::less<>>& operations();

/// The operation of that name taking `arity` arguments; without an arity (or when none takes that
/// many) the first of the name. Null for an unknown name.
const Operation* findOperation(std::string_view name, std::optional<std::size_t> arity = {});

}  // namespace vistrel::cli
