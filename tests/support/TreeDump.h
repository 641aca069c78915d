#pragma once

// A loaded document written out node by node (kind, name or text, attributes), nothing escaped
// away: two trees are equal exactly when their dumps are.

#include <string>
#include <utility>
#include <vector>

#include "vistrel/node/Document.h"

namespace vistrel::test {

inline std::string dumpTree(const node::Document& document) {
  std::string out;
  std::vector<std::pair<const node::Node*, int>> walk{{&document.root(), 0}};
  while (!walk.empty()) {
    const auto [n, depth] = walk.back();
    walk.pop_back();
    out += std::string(static_cast<std::size_t>(depth), ' ') +
           std::to_string(static_cast<int>(n->kind())) + "[" + n->name() + "]";
    for (const auto& [k, v] : n->attributes()) out += " " + k + "=[" + v + "]";
    out += "\n";
    const auto& kids = n->nodes();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) walk.push_back({it->get(), depth + 1});
  }
  return out;
}

}  // namespace vistrel::test
