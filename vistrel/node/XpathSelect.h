#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel/node/Document.h"

struct _xmlDoc;

namespace vistrel::node {

/// Markup read once for any number of XPath queries. Markup not starting with "<!--" is wrapped
/// as "<!--?xml ...?-->\n<html><body><hierarchy>" + markup + "</hierarchy></body></html>".
class XpathDocument {
 public:
  explicit XpathDocument(std::string_view markup);
  /// Every node the expression finds as a stand-alone element with the node's name and a copy of
  /// its attributes. Absent for markup or an expression libxml2 rejects, a result that is not a
  /// node set, or an empty node set.
  std::optional<std::vector<std::unique_ptr<Node>>> select(std::string_view expression) const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, Free> doc_;
};

/// A loaded tree read once for any number of XPath queries: a copy of the tree in pugixml's form
/// (built from the tree itself, names and values exactly as stored), queried with pugixml's XPath
/// 1.0. The whole document (from its document node), or the inside of one element wrapped as
/// XpathDocument wraps markup (html, body, hierarchy around the element's children).
class TreeXpath {
 public:
  TreeXpath(const Node& top, bool inside);
  ~TreeXpath();
  TreeXpath(const TreeXpath&) = delete;
  TreeXpath& operator=(const TreeXpath&) = delete;
  /// The tree's elements the expression finds, in document order (nodes of other kinds left
  /// out); absent for an expression that does not compile or whose result is no node set, and
  /// for an empty node set. pugixml counts the bytes of UTF-8 text: an expression that counts
  /// characters (string-length, substring, translate) is answered by libxml2 over the tree's
  /// markup instead.
  std::optional<std::vector<const Node*>> select(std::string_view expression) const;

 private:
  struct Mirror;
  std::unique_ptr<Mirror> mirror_;
};

/// XPath selection over markup with libxml2: every node found becomes a stand-alone element with
/// the node's name and a copy of its attributes.
class XpathSelect {
 public:
  /// XpathDocument(markup).select(expression).
  std::optional<std::vector<std::unique_ptr<Node>>> xpath(std::string_view markup,
                                                          std::string_view expression) const;
};

}  // namespace vistrel::node
