// Element-tree documents per script thread, selectors and XPath.

#include "cli/operations/Surface.h"
#include "vistrel/node/NodeManager.h"
#include "vistrel/node/XpathSelect.h"

namespace vistrel::cli {

namespace {

using api::AutoApi;
using surface::api;
using Nid = std::optional<std::string>;

// A node query taking the thread id and a nid that may be absent.
Operation ofNode(std::string name, std::string summary,
                 std::string (AutoApi::*method)(const std::string&, const Nid&)) {
  return bind(std::move(name), {"threadId", "nid"}, std::move(summary),
              [method](const std::string& thread, const Nid& nid) {
                return (api().*method)(thread, nid);
              });
}

// A node query taking the thread id and a selector list.
Operation selecting(std::string name, std::string summary,
                    std::string (AutoApi::*method)(const std::string&, const std::string&)) {
  return bind(std::move(name), {"threadId", "select"}, std::move(summary),
              [method](const std::string& thread, const JsonText& select) {
                return (api().*method)(thread, select.text);
              });
}

// A node query inside a node.
Operation inside(std::string name, std::string summary,
                 std::string (AutoApi::*method)(const std::string&, const Nid&,
                                                const std::string&)) {
  return bind(std::move(name), {"threadId", "nid", "select"}, std::move(summary),
              [method](const std::string& thread, const Nid& nid, const JsonText& select) {
                return (api().*method)(thread, nid, select.text);
              });
}

}  // namespace

std::vector<Operation> nodeOperations() {
  return {
      bind("setDocument", {"threadId", "doc"},
           "loads the thread's element tree; \"ok\", or \"error\" for the empty text",
           [](const std::string& thread, const std::string& doc) {
             return api().setDocument(thread, doc);
           }),
      bind("setCacheDocument", {"threadId", "r"},
           "\"true\" marks the document cached; anything else drops it",
           [](const std::string& thread, const std::string& r) {
             return api().setCacheDocument(thread, r);
           }),
      bind("hasDocument", {"threadId"}, "a document is stored",
           [](const std::string& thread) { return api().hasDocument(thread); }),
      bind("isCacheDocument", {"threadId"}, "cached and a document is stored",
           [](const std::string& thread) { return api().isCacheDocument(thread); }),
      selecting("getOneNodeInfo",
                "first element matching the selector list (vistrel --help selectors)",
                &AutoApi::getOneNodeInfo),
      selecting("getNodeInfo", "all elements matching the selector list (vistrel --help selectors)",
                &AutoApi::getNodeInfo),
      inside("getOneNodeInfoForNode", "first match inside the node",
             &AutoApi::getOneNodeInfoForNode),
      inside("getNodeInfoForNode", "all matches inside the node", &AutoApi::getNodeInfoForNode),
      ofNode("getNodeInfoParent", "the node's parent", &AutoApi::getNodeInfoParent),
      ofNode("getNodeInfoAllChildren", "the node's children", &AutoApi::getNodeInfoAllChildren),
      bind("getNodeInfoChild", {"threadId", "nid", "index"}, "the child at the index (absent: 0)",
           [](const std::string& thread, const Nid& nid, const std::optional<std::string>& index) {
             return api().getNodeInfoChild(thread, nid, index);
           }),
      ofNode("getPreviousSiblingNodeInfo", "siblings before the node",
             &AutoApi::getPreviousSiblingNodeInfo),
      ofNode("getNextSiblingNodeInfo", "siblings after the node", &AutoApi::getNextSiblingNodeInfo),
      ofNode("getSiblingNodeInfo", "the other siblings", &AutoApi::getSiblingNodeInfo),
      bind("NodeManager.testXpath", {"markup", "expression"},
           "descriptions of the elements the XPath finds in the markup, or \"\"",
           [](const std::string& markup, const std::string& expression) {
             return node::NodeManager().testXpath(markup, expression);
           }),
      bind("NodeManager.parseNid", {"markup"}, "the markup rewritten with node ids",
           [](const std::string& markup) { return node::NodeManager().parseNid(markup); }),
      bind("XpathSelect.xpath", {"markup", "expression"},
           "the nodes found, as [{\"tag\":..,\"attributes\":{..}}], or \"\"",
           [](const std::string& markup, const std::string& expression) -> std::string {
             const auto found = node::XpathSelect().xpath(markup, expression);
             if (!found) return {};
             nlohmann::ordered_json out = nlohmann::ordered_json::array();
             for (const auto& n : *found) {
               nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
               for (const auto& [k, v] : n->attributes()) attributes[k] = v;
               out.push_back({{"tag", n->name()}, {"attributes", attributes}});
             }
             return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
           }),
  };
}

}  // namespace vistrel::cli
