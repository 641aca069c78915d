#include "cli/Operations.h"

namespace vistrel::cli {

std::string_view kindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::text:
      return "text";
    case ArgKind::jsonText:
      return "json";
    case ArgKind::optionalText:
      return "text?";
    case ArgKind::image:
      return "image";
    case ArgKind::bytes:
      return "bytes";
    case ArgKind::real:
      return "real";
    case ArgKind::integer:
      return "integer";
    case ArgKind::boolean:
      return "boolean";
    case ArgKind::any:
      return "any";
    case ArgKind::handle:
      return "handle";
  }
  return "?";
}

const std::multimap<std::string, Operation, std::less<>>& operations() {
  static const auto table = [] {
    std::multimap<std::string, Operation, std::less<>> all;
    for (auto group : {imageOperations(), recognitionOperations(), nodeOperations(),
                       fileOperations(), httpOperations(), deviceServiceOperations(),
                       gestureOperations(), screenOperations(), scriptOperations()}) {
      for (auto& op : group) {
        std::string name = op.name;
        all.emplace(std::move(name), std::move(op));
      }
    }
    return all;
  }();
  return table;
}

const Operation* findOperation(std::string_view name, std::optional<std::size_t> arity) {
  const auto [first, last] = operations().equal_range(name);
  if (first == last) return nullptr;
  if (arity) {
    for (auto it = first; it != last; ++it) {
      if (it->second.params.size() == *arity) return &it->second;
    }
  }
  return &first->second;
}

}  // namespace vistrel::cli
