#include "vistrel/node/XpathSelect.h"

#include "vistrel/node/internal/ServerSource.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <limits>
#include <sstream>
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

XpathDocument::XpathDocument(std::string_view markup, bool wrap) {
  std::string wrapped;
  std::string_view text = markup;
  if (wrap && !markup.starts_with("<!--")) {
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

namespace {

// Characters counted: pugixml would count bytes.
bool countsCharacters(const std::string& expression) {
  return expression.find("string-length") != std::string::npos ||
         expression.find("substring") != std::string::npos ||
         expression.find("translate") != std::string::npos;
}

}  // namespace

// The inside of one element: its children copied under html, body and hierarchy, with our
// element for each copied element in document order (none for the three around them).
struct TreeXpath::Copy {
  pugi::xml_document xml;
  std::vector<const Node*> elements;
  std::unordered_map<const void*, std::size_t> position;
};

TreeXpath::TreeXpath(const internal::ServerSource& source) : source_(source) {}

TreeXpath::TreeXpath(const internal::ServerSource& source, const Node& element)
    : source_(source), copy_(std::make_unique<Copy>()) {
  // The element's own node in the source; its inside follows it in document order.
  const auto at = std::find(source.elements.begin(), source.elements.end(), &element);
  const std::size_t place = std::size_t(at - source.elements.begin());
  pugi::xml_node hierarchy = copy_->xml.append_child("html").append_child("body").append_child(
      "hierarchy");
  if (at != source.elements.end()) {
    for (pugi::xml_node c = source.nodes[place].first_child(); c; c = c.next_sibling()) {
      hierarchy.append_copy(c);
    }
  }
  // The copies in document order: html, body, hierarchy, then the element's inside in the
  // source's order.
  std::vector<pugi::xml_node> pending{copy_->xml.document_element()};
  std::size_t copied = 0;
  while (!pending.empty()) {
    const pugi::xml_node n = pending.back();
    pending.pop_back();
    const std::size_t from = place + 1 + copied - 3;
    const Node* mine = copied >= 3 && from < source.elements.size() ? source.elements[from] : nullptr;
    copy_->position.emplace(n.internal_object(), copy_->elements.size());
    copy_->elements.push_back(mine);
    ++copied;
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) kids.push_back(c);
    }
    pending.insert(pending.end(), kids.rbegin(), kids.rend());
  }
}

TreeXpath::~TreeXpath() = default;

std::optional<std::vector<const Node*>> TreeXpath::select(std::string_view expression) const {
  const std::string expr(expression);
  const pugi::xml_document& xml = copy_ ? copy_->xml : source_.xml;
  const auto& elements = copy_ ? copy_->elements : source_.elements;
  const auto& position = copy_ ? copy_->position : source_.position;
  const auto answer = [&](const std::vector<std::size_t>& places)
      -> std::optional<std::vector<const Node*>> {
    std::vector<const Node*> found;
    for (const std::size_t p : places) {
      if (p < elements.size() && elements[p]) found.push_back(elements[p]);
    }
    if (found.empty()) return std::nullopt;
    return found;
  };
  if (countsCharacters(expr)) {
    if (!counting_) {
      std::string text;
      if (copy_) {
        std::ostringstream out;
        copy_->xml.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        text = out.str();
      }
      counting_ = std::make_unique<XpathDocument>(copy_ ? std::string_view(text)
                                                        : std::string_view(source_.text),
                                                  false);
    }
    const auto places = counting_->places(expression);
    if (!places) return std::nullopt;
    return answer(*places);
  }
  std::optional<pugi::xpath_query> query;
  try {
    query.emplace(expr.c_str());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (query->return_type() != pugi::xpath_type_node_set) return std::nullopt;
  pugi::xpath_node_set found;
  try {
    found = query->evaluate_node_set(xml);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  found.sort();
  std::vector<std::size_t> places;
  places.reserve(found.size());
  for (const auto& n : found) {
    if (!n.node()) continue;
    const auto at = position.find(n.node().internal_object());
    if (at != position.end()) places.push_back(at->second);
  }
  return answer(places);
}

std::optional<std::vector<std::size_t>> XpathDocument::places(std::string_view expression) const {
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
  // The elements in document order, numbered.
  std::unordered_map<const xmlNode*, std::size_t> number;
  std::vector<const xmlNode*> pending{xmlDocGetRootElement(doc_.get())};
  while (!pending.empty()) {
    const xmlNode* n = pending.back();
    pending.pop_back();
    if (!n) continue;
    number.emplace(n, number.size());
    std::vector<const xmlNode*> kids;
    for (const xmlNode* c = n->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) kids.push_back(c);
    }
    pending.insert(pending.end(), kids.rbegin(), kids.rend());
  }
  std::vector<std::size_t> out;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    const auto found = number.find(result->nodesetval->nodeTab[i]);
    if (found != number.end()) out.push_back(found->second);
  }
  return out;
}

std::optional<std::vector<std::unique_ptr<Node>>> XpathSelect::xpath(
    std::string_view markup, std::string_view expression) const {
  return XpathDocument(markup).select(expression);
}

}  // namespace vistrel::node
