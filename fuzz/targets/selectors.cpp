// Selector lists: decoding, the translation into the query language with its patterns and bounds,
// and the query itself over a small page source, from the document and from one element.

#include <string>
#include <string_view>

#include "fuzz/FuzzImages.h"
#include "vistrel/node/JsoupSelect.h"
#include "vistrel/node/NodeManager.h"
#include "vistrel/node/NodeRecords.h"

namespace {

const char* const kPage =
    R"(<?xml version="1.0" encoding="UTF-8"?><hierarchy><node index="0" text="Wi-Fi" )"
    R"(resource-id="a:id/title" class="android.widget.TextView" name="Wi-Fi" label="Wi-Fi" )"
    R"(type="XCUIElementTypeCell" x="0" y="10" width="100" height="20" enable="true" )"
    R"(visible="true" bounds="[0,10][100,30]"><node text="On" name="switch" value="1" )"
    R"(x="80" y="12" width="10" height="10" bounds="[80,12][90,22]"/></node>)"
    R"(<node text="&amp; more" name="" x="0" y="40" width="-5" height="x"/></hierarchy>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return -1;
  vistrel::fuzz::quiet();
  static vistrel::node::NodeManager* manager = [] {
    auto* m = new vistrel::node::NodeManager;
    m->parse(kPage);
    return m;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = vistrel::node::NodeSelector::decodeList(text)) {
    (void)vistrel::node::JsoupSelect::convertJsoupSelect(*decoded);
  }
  (void)manager->getNodeInfo(text);
  const std::string one = manager->getOneNodeInfo(text);
  (void)manager->getNodeInfoForNode(manager->select("[name='Wi-Fi']")->elements.at(0)->attr("nid"),
                                    text);
  (void)one;
  return 0;
}
