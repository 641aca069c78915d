// Document loading on both routes. Besides crashes it checks the promise of the fast route: when
// it reads the markup at all, it builds exactly the tree of the HTML route.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzImages.h"
#include "vistrel/node/Document.h"
#include "vistrel/node/NodeManager.h"

namespace {

using vistrel::node::Document;
using vistrel::node::Node;

std::string dump(const Document& document) {
  std::string out;
  std::vector<std::pair<const Node*, int>> walk{{&document.root(), 0}};
  while (!walk.empty()) {
    const auto [n, depth] = walk.back();
    walk.pop_back();
    out += std::to_string(depth) + ":" + std::to_string(int(n->kind())) + "[" + n->name() + "]";
    for (const auto& [k, v] : n->attributes()) out += " " + k + "=[" + v + "]";
    out += "\n";
    const auto& kids = n->nodes();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) walk.push_back({it->get(), depth + 1});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  vistrel::fuzz::quiet();
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  bool deep = false;
  const auto fast = Document::parseXml(markup, deep);
  bool htmlDeep = false;
  const auto html = Document::parseHtml(markup, &htmlDeep);
  if (fast) {
    if (!html || dump(*fast) != dump(*html)) {
      std::fprintf(stderr, "the fast route built another tree than the HTML route\n");
      std::abort();
    }
    (void)fast->root().outerHtml();
  }
  if (html) (void)html->root().outerHtml();
  vistrel::node::NodeManager manager;
  if (manager.parse(markup)) (void)manager.getNodeInfo(R"([{"depth":"2"}])");
  (void)manager.parseNid(markup);
  return 0;
}
