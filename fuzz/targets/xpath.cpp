// XPath selection: parts are the markup and the expression; the expression also runs over a
// loaded document and from one of its elements.

#include <string>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/node/NodeManager.h"
#include "vistrel/node/XpathSelect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  vistrel::fuzz::quiet();
  const auto p = vistrel::fuzz::parts(data, size, 2);
  (void)vistrel::node::XpathSelect().xpath(p[0], p[1]);
  vistrel::node::NodeManager manager;
  if (manager.parse(p[0])) {
    (void)manager.select("xpath:" + p[1]);
    if (const auto all = manager.select("[childcount~=.]"); all && all->elements.size() > 3) {
      (void)manager.select("xpath:" + p[1], all->elements[3]);
    }
  }
  return 0;
}
