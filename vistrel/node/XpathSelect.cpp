#include "vistrel/node/XpathSelect.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <limits>
#include <pugixml.hpp>
#include <unordered_map>

namespace vistrel::node {
namespace {

constexpr std::string_view kDeclaration = "<!--?xml version=\"1.0\" encoding=\"UTF-8\"?-->";

struct ParserFree {
  void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};
struct ContextFree {
  void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
  void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};

bool validUtf8(const xmlChar* text) { return text && xmlCheckUTF8(text) != 0; }

}  // namespace

void XpathDocument::Free::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

XpathDocument::XpathDocument(std::string_view markup) {
  std::string wrapped;
  std::string_view text = markup;
  if (!markup.starts_with("<!--")) {
    wrapped.reserve(markup.size() + 96);
    wrapped += kDeclaration;
    wrapped += "\n<html><body><hierarchy>";
    wrapped += markup;
    wrapped += "</hierarchy></body></html>";
    text = wrapped;
  }
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  // Deep documents are read whole (the huge-input option), and entity declarations are ignored:
  // that option also lifts libxml2's guard against entities that expand without bound, and page
  // sources declare none.
  const std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
  if (!parser || !parser->sax) return;
  parser->sax->entityDecl = nullptr;
  doc_.reset(xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), nullptr,
                               "UTF-8",
                               XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                   XML_PARSE_NOWARNING | XML_PARSE_HUGE));
}

std::optional<std::vector<std::unique_ptr<Node>>> XpathDocument::select(
    std::string_view expression) const {
  if (!doc_) return std::nullopt;
  const std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc_.get()));
  if (!context) return std::nullopt;
  const std::string expr(expression);
  const std::unique_ptr<xmlXPathObject, ObjectFree> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), context.get()));
  if (!result || result->type != XPATH_NODESET || !result->nodesetval ||
      result->nodesetval->nodeNr == 0) {
    return std::nullopt;
  }
  std::vector<std::unique_ptr<Node>> found;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    const xmlNode* node = result->nodesetval->nodeTab[i];
    if (!node) continue;
    const bool nameOk = validUtf8(node->name);
    auto element = std::make_unique<Node>(Node::Kind::element,
                                          nameOk ? reinterpret_cast<const char*>(node->name) : "");
    if (node->type == XML_ELEMENT_NODE) {
      for (const xmlAttr* a = node->properties; a; a = a->next) {
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        if (validUtf8(a->name) && (value == nullptr || validUtf8(value))) {
          element->setAttr(reinterpret_cast<const char*>(a->name),
                           value ? reinterpret_cast<const char*>(value) : "");
        }
        xmlFree(value);
      }
    }
    found.push_back(std::move(element));
  }
  return found;
}

struct TreeXpath::Mirror {
  pugi::xml_document document;
  std::unordered_map<const void*, const Node*> elements;  // pugixml's node to ours
  // For expressions that count characters: libxml2 over the markup, read on first use, and our
  // elements by node id.
  const Node* top = nullptr;
  bool inside = false;
  std::unique_ptr<XpathDocument> counting;
  std::unordered_map<std::string, const Node*> byNid;
};

TreeXpath::TreeXpath(const Node& top, bool inside) : mirror_(std::make_unique<Mirror>()) {
  mirror_->top = &top;
  mirror_->inside = inside;
  pugi::xml_node start = mirror_->document;
  if (inside) {
    start = start.append_child("html").append_child("body").append_child("hierarchy");
  }
  mirror_->elements.reserve(1024);
  struct Pending {
    const Node* node;
    pugi::xml_node parent;
  };
  std::vector<Pending> pending;
  for (auto it = top.nodes().rbegin(); it != top.nodes().rend(); ++it) {
    pending.push_back({it->get(), start});
  }
  while (!pending.empty()) {
    const Node* node = pending.back().node;
    pugi::xml_node parent = pending.back().parent;
    pending.pop_back();
    switch (node->kind()) {
      case Node::Kind::text:
        parent.append_child(pugi::node_pcdata).set_value(node->name().c_str());
        break;
      case Node::Kind::comment:
        parent.append_child(pugi::node_comment).set_value(node->name().c_str());
        break;
      case Node::Kind::element:
      case Node::Kind::document: {
        pugi::xml_node copy = parent.append_child(node->name().c_str());
        for (const auto& [key, value] : node->attributes()) {
          copy.append_attribute(key.c_str()).set_value(value.c_str());
        }
        mirror_->elements.emplace(copy.internal_object(), node);
        const auto& kids = node->nodes();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back({it->get(), copy});
        break;
      }
    }
  }
}

TreeXpath::~TreeXpath() = default;

std::optional<std::vector<const Node*>> TreeXpath::select(std::string_view expression) const {
  const std::string expr(expression);
  if (expr.find("string-length") != std::string::npos || expr.find("substring") != std::string::npos ||
      expr.find("translate") != std::string::npos) {
    Mirror& m = *mirror_;
    if (!m.counting) {
      // The whole tree as it is (a leading comment keeps the markup unwrapped); an inside
      // wrapped as the tree above is.
      m.counting = std::make_unique<XpathDocument>(
          m.inside ? m.top->xml(false) : std::string(kDeclaration) + m.top->xml(false));
      for (const auto& [object, node] : m.elements) {
        if (const std::string* nid = node->findAttr("nid")) m.byNid.emplace(*nid, node);
      }
    }
    const auto found = m.counting->select(expression);
    if (!found) return std::nullopt;
    std::vector<const Node*> elements;
    for (const auto& copy : *found) {
      const auto mapped = m.byNid.find(copy->attr("nid"));
      if (mapped != m.byNid.end()) elements.push_back(mapped->second);
    }
    if (elements.empty()) return std::nullopt;
    return elements;
  }
#ifdef PUGIXML_NO_EXCEPTIONS
  const pugi::xpath_query query(expr.c_str());
  if (!query) return std::nullopt;
#else
  std::optional<pugi::xpath_query> compiled;
  try {
    compiled.emplace(expr.c_str());
  } catch (const pugi::xpath_exception&) {
    return std::nullopt;
  }
  const pugi::xpath_query& query = *compiled;
#endif
  if (query.return_type() != pugi::xpath_type_node_set) return std::nullopt;
  pugi::xpath_node_set found;
  try {
    found = query.evaluate_node_set(mirror_->document);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (found.empty()) return std::nullopt;
  found.sort();
  std::vector<const Node*> elements;
  elements.reserve(found.size());
  for (const auto& n : found) {
    if (!n.node()) continue;
    const auto mapped = mirror_->elements.find(n.node().internal_object());
    if (mapped != mirror_->elements.end()) elements.push_back(mapped->second);
  }
  return elements;
}

std::optional<std::vector<std::unique_ptr<Node>>> XpathSelect::xpath(
    std::string_view markup, std::string_view expression) const {
  return XpathDocument(markup).select(expression);
}

}  // namespace vistrel::node
