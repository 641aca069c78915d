// Document loading on both routes. Besides crashes it checks the promise of the fast route: when
// it reads the markup at all, it builds exactly the tree of the HTML route.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzImages.h"
#include "tests/support/TreeDump.h"
#include "vistrel/node/Document.h"
#include "vistrel/node/NodeManager.h"

using vistrel::node::Document;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  vistrel::fuzz::quiet();
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  bool deep = false;
  const auto fast = Document::parseXml(markup, deep);
  bool htmlDeep = false;
  const auto html = Document::parseHtml(markup, &htmlDeep);
  if (fast) {
    if (!html || vistrel::test::dumpTree(*fast) != vistrel::test::dumpTree(*html)) {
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
