#pragma once

#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace vistrel::node {

class Node;

namespace internal {

/// A device's page source as the server wrote it, kept beside the tree made of it: XPath over a
/// device source reads the server's own document.
struct ServerSource {
  std::string text;                   // the source, for libxml2 where pugixml will not serve
  pugi::xml_document xml;             // the source parsed
  std::vector<pugi::xml_node> nodes;  // its elements in document order
  std::vector<const Node*> elements;  // our element of each of them
  std::unordered_map<const void*, std::size_t> position;  // its element's place in `elements`
};

}  // namespace internal
}  // namespace vistrel::node
