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

/// The kind of one argument of an operation: `any` takes any JSON value as it is; `handle` names
/// an object an earlier request made.
enum class ArgKind { text, optionalText, image, bytes, real, integer, boolean, any, handle };

std::string_view kindName(ArgKind kind);

struct Param {
  std::string name;
  ArgKind kind;
  /// For a handle: the class of the object it must name.
  std::string handleClass = {};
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

/// The converted arguments of one request, read by position.
class Arguments {
 public:
  explicit Arguments(std::vector<ArgValue> values) : values_(std::move(values)) {}
  const std::string& text(std::size_t i) const;
  std::optional<std::string> optionalText(std::size_t i) const;
  platform::ImagePtr image(std::size_t i) const;
  std::optional<platform::Bytes> bytes(std::size_t i) const;
  double real(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;
  bool boolean(std::size_t i) const;
  const nlohmann::json& any(std::size_t i) const;
  /// The object of a handle argument (the host checked its class).
  template <typename T>
  T& object(std::size_t i) const {
    return *static_cast<T*>(handle(i).object.get());
  }
  const HandleObject& handle(std::size_t i) const;

 private:
  std::vector<ArgValue> values_;
};

/// What an operation answers: a text, a boolean, nothing (absent), an image, bytes, or a new
/// object (answered as a handle).
using Result = std::variant<std::string, bool, std::monostate, platform::ImagePtr, platform::Bytes,
                            HandleObject>;

/// A new object for a handle.
template <typename T>
HandleObject makeHandle(std::string className, std::shared_ptr<T> object) {
  return {std::move(className), std::move(object)};
}

struct Operation {
  std::string name;
  std::vector<Param> params;
  std::string summary;
  std::function<Result(const Arguments&)> run;
  /// The operation ends the life of the handle it takes first.
  bool closesHandle = false;
};

/// The operations of the devices (defined with them).
std::vector<Operation> screenOperations();

/// Every operation the host can call, by name; a name may stand for several operations that
/// take different numbers of arguments.
const std::multimap<std::string, Operation, std::less<>>& operations();

/// The operation of that name taking `arity` arguments; without an arity (or when none takes that
/// many) the first of the name. Null for an unknown name.
const Operation* findOperation(std::string_view name, std::optional<std::size_t> arity = {});

}  // namespace vistrel::cli
