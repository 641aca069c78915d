#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel/node/Document.h"

struct _xmlDoc;

namespace vistrel::node {

namespace internal {
struct ServerSource;
}

/// Markup read once for any number of XPath queries. Markup not starting with "<!--" is wrapped
/// as "<!--?xml ...?-->\n<html><body><hierarchy>" + markup + "</hierarchy></body></html>"
/// (unless `wrapped` is false).
class XpathDocument {
 public:
  explicit XpathDocument(std::string_view markup, bool wrapped = true);
  /// Every node the expression finds as a stand-alone element with the node's name and a copy of
  /// its attributes. Absent for markup or an expression libxml2 rejects, a result that is not a
  /// node set, or an empty node set.
  std::optional<std::vector<std::unique_ptr<Node>>> select(std::string_view expression) const;
  /// The places, among the document's elements in document order, of the elements the
  /// expression finds (nodes of other kinds left out); absent as for `select`.
  std::optional<std::vector<std::size_t>> places(std::string_view expression) const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, Free> doc_;
};

/// XPath over a device's page source in the server's own terms: its document as the server wrote
/// it (names, attributes, structure; not the engine's vocabulary), queried with pugixml's XPath
/// 1.0, each element found answered as the element of the loaded tree made of it. The whole
/// source, or the inside of one element wrapped as XpathDocument wraps markup (html, body,
/// hierarchy around the element's children). pugixml counts the bytes of UTF-8 text: an
/// expression that counts characters (string-length, substring, translate) is answered by
/// libxml2 over the same document instead.
class TreeXpath {
 public:
  explicit TreeXpath(const internal::ServerSource& source);
  TreeXpath(const internal::ServerSource& source, const Node& element);
  ~TreeXpath();
  TreeXpath(const TreeXpath&) = delete;
  TreeXpath& operator=(const TreeXpath&) = delete;
  /// The loaded tree's elements the expression finds, in document order (nodes of other kinds
  /// left out); absent for an expression that does not compile or whose result is no node set,
  /// and for an empty node set.
  std::optional<std::vector<const Node*>> select(std::string_view expression) const;

 private:
  struct Copy;
  const internal::ServerSource& source_;
  std::unique_ptr<Copy> copy_;  // the inside of an element, when that is what is queried
  mutable std::unique_ptr<XpathDocument> counting_;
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
