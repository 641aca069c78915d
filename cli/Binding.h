#pragma once

// Operations bound from callables: the kind of each argument is derived from the callable's own
// parameter types, so that the declared kinds and what the operation reads cannot drift apart.

#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "cli/Operations.h"

namespace vistrel::cli {

/// The class name a handle of objects of type T carries (specialised beside each class's
/// operations).
template <typename T>
struct HandleClass;

namespace binding {

template <typename T, typename = void>
struct IsHandle : std::false_type {};
template <typename T>
struct IsHandle<T, std::void_t<decltype(HandleClass<T>::name)>> : std::true_type {};

// How one parameter type is declared and read from its converted argument.
template <typename T>
struct Arg {
  static_assert(IsHandle<T>::value, "no argument kind for this parameter type");
  static Param param(std::string name) {
    return {std::move(name), ArgKind::handle, HandleClass<T>::name};
  }
  static T& get(ArgValue& v) {
    return *static_cast<T*>(std::get<HandleObject>(v).object.get());
  }
};
template <>
struct Arg<std::string> {
  static Param param(std::string name) { return {std::move(name), ArgKind::text}; }
  static std::string& get(ArgValue& v) { return std::get<std::string>(v); }
};
template <>
struct Arg<JsonText> {
  static Param param(std::string name) { return {std::move(name), ArgKind::jsonText}; }
  static JsonText get(ArgValue& v) { return {std::get<std::string>(v)}; }
};
template <>
struct Arg<std::optional<std::string>> {
  static Param param(std::string name) { return {std::move(name), ArgKind::optionalText}; }
  static std::optional<std::string> get(ArgValue& v) {
    if (const auto* text = std::get_if<std::string>(&v)) return *text;
    return std::nullopt;
  }
};
template <>
struct Arg<platform::ImagePtr> {
  static Param param(std::string name) { return {std::move(name), ArgKind::image}; }
  static platform::ImagePtr get(ArgValue& v) {
    if (auto* image = std::get_if<platform::ImagePtr>(&v)) return *image;
    return nullptr;
  }
};
template <>
struct Arg<std::optional<platform::Bytes>> {
  static Param param(std::string name) { return {std::move(name), ArgKind::bytes}; }
  static std::optional<platform::Bytes> get(ArgValue& v) {
    if (auto* bytes = std::get_if<platform::Bytes>(&v)) return std::move(*bytes);
    return std::nullopt;
  }
};
template <>
struct Arg<double> {
  static Param param(std::string name) { return {std::move(name), ArgKind::real}; }
  static double get(ArgValue& v) { return std::get<double>(v); }
};
template <>
struct Arg<std::int64_t> {
  static Param param(std::string name) { return {std::move(name), ArgKind::integer}; }
  static std::int64_t get(ArgValue& v) { return std::get<std::int64_t>(v); }
};
template <>
struct Arg<bool> {
  static Param param(std::string name) { return {std::move(name), ArgKind::boolean}; }
  static bool get(ArgValue& v) { return std::get<bool>(v); }
};
template <>
struct Arg<nlohmann::json> {
  static Param param(std::string name) { return {std::move(name), ArgKind::any}; }
  static const nlohmann::json& get(ArgValue& v) { return std::get<nlohmann::json>(v); }
};

// What an operation's callable answers, as a result.
inline Result toResult(std::string v) { return v; }
inline Result toResult(const char* v) { return std::string(v); }
inline Result toResult(bool v) { return v; }
inline Result toResult(Result v) { return v; }
inline Result toResult(HandleObject v) { return v; }
inline Result toResult(Failure v) { return v; }
inline Result toResult(nlohmann::json v) { return v; }
inline Result toResult(platform::Bytes v) { return v; }
inline Result toResult(platform::ImagePtr v) {
  if (!v) return std::monostate{};
  return v;
}
inline Result toResult(std::optional<std::string> v) {
  if (!v) return std::monostate{};
  return std::move(*v);
}
inline Result toResult(std::optional<platform::Bytes> v) {
  if (!v) return std::monostate{};
  return std::move(*v);
}

template <typename F>
struct Signature : Signature<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};

template <typename F, typename R, typename... A, std::size_t... I>
Operation make(std::string name, std::vector<std::string> names, std::string summary, F f,
               bool closes, std::tuple<A...>*, std::index_sequence<I...>) {
  if (names.size() != sizeof...(A)) {
    throw std::logic_error(name + ": " + std::to_string(names.size()) + " names for " +
                           std::to_string(sizeof...(A)) + " parameters");
  }
  std::vector<Param> params{Arg<std::remove_cvref_t<A>>::param(std::move(names[I]))...};
  auto run = [f = std::move(f)](std::vector<ArgValue>& values) -> cli::Result {
    if constexpr (std::is_void_v<R>) {
      f(Arg<std::remove_cvref_t<A>>::get(values[I])...);
      return std::monostate{};
    } else {
      return toResult(f(Arg<std::remove_cvref_t<A>>::get(values[I])...));
    }
  };
  return {std::move(name), std::move(params), std::move(summary), std::move(run), closes};
}

}  // namespace binding

/// An operation from a callable: one parameter name per parameter; the kinds follow the
/// parameter types (std::string text, JsonText a JSON text, std::optional<std::string> text or
/// null, platform::ImagePtr image, std::optional<platform::Bytes> bytes, double, std::int64_t,
/// bool, nlohmann::json any value, T& a handle of class HandleClass<T>::name).
template <typename F>
Operation bind(std::string name, std::vector<std::string> names, std::string summary, F f) {
  using S = binding::Signature<F>;
  return binding::make<F, typename S::Result>(
      std::move(name), std::move(names), std::move(summary), std::move(f), false,
      static_cast<typename S::Args*>(nullptr),
      std::make_index_sequence<std::tuple_size_v<typename S::Args>>());
}

/// The same for an operation that ends the life of the handle it takes first.
template <typename F>
Operation bindClosing(std::string name, std::vector<std::string> names, std::string summary, F f) {
  Operation op = bind(std::move(name), std::move(names), std::move(summary), std::move(f));
  op.closesHandle = true;
  return op;
}

/// A new object for a handle.
template <typename T>
HandleObject makeHandle(std::shared_ptr<T> object) {
  if (!object) return {};
  return {HandleClass<T>::name, std::move(object)};
}

}  // namespace vistrel::cli
