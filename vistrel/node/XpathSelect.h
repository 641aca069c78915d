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

/// XPath selection over markup with libxml2: every node found becomes a stand-alone element with
/// the node's name and a copy of its attributes.
class XpathSelect {
 public:
  /// XpathDocument(markup).select(expression).
  std::optional<std::vector<std::unique_ptr<Node>>> xpath(std::string_view markup,
                                                          std::string_view expression) const;
};

}  // namespace vistrel::node
