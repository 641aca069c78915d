#include "vistrel/node/Document.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <pugixml.hpp>
#include <string>

#include "vistrel/node/internal/ServerSource.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/Text.h"

namespace vistrel::node {
namespace {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string text(const xmlChar* value) {
  return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

void escape(std::string& out, std::string_view value, bool attribute, bool xml = false) {
  for (const char c : value) {
    // XML reads line breaks and tabs in attribute values as blanks: written as references.
    if (xml && attribute && (c == '\n' || c == '\r' || c == '\t')) {
      out += c == '\n' ? "&#10;" : c == '\r' ? "&#13;" : "&#9;";
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default:
        out += c;
    }
  }
}

std::string attributeValue(xmlAttr* attribute) {
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute));
  std::string out = text(value);
  xmlFree(value);
  return out;
}

// Elements whose markup has no end tag.
bool isVoid(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

// Writes the markup of `node` (or only of its children) without recursion; as XML (every element
// closed, attribute whitespace as references) or as HTML writes it.
void writeMarkup(const Node& top, bool includeSelf, std::string& out, bool xml = false) {
  struct Frame {
    const Node* node;
    std::size_t next;  // index of the next child to write
  };
  std::vector<Frame> stack;
  const auto open = [&](const Node& n) {
    switch (n.kind()) {
      case Node::Kind::text:
        escape(out, n.name(), false);
        return false;
      case Node::Kind::comment:
        out += "<!--";
        out += n.name();
        out += "-->";
        return false;
      case Node::Kind::document:
        return true;
      case Node::Kind::element:
        out += '<';
        out += n.name();
        for (const auto& [key, value] : n.attributes()) {
          out += ' ';
          out += key;
          out += "=\"";
          escape(out, value, true, xml);
          out += '"';
        }
        out += '>';
        return xml || !isVoid(n.name());
    }
    return false;
  };
  const auto close = [&](const Node& n) {
    if (n.kind() == Node::Kind::element) {
      out += "</";
      out += n.name();
      out += '>';
    }
  };
  if (includeSelf) {
    if (!open(top)) return;
  }
  stack.push_back({&top, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.node->nodes().size()) {
      const Node* done = frame.node;
      stack.pop_back();
      if (!stack.empty() || includeSelf) close(*done);
      continue;
    }
    const Node& child = *frame.node->nodes()[frame.next++];
    if (open(child)) stack.push_back({&child, 0});
  }
}

}  // namespace

Node::Node(Node&& other) noexcept
    : kind_(other.kind_),
      name_(std::move(other.name_)),
      attributes_(std::move(other.attributes_)),
      parent_(other.parent_),
      children_(std::move(other.children_)) {
  for (auto& child : children_) child->parent_ = this;
}

Node::~Node() {
  std::vector<std::unique_ptr<Node>> pending = std::move(children_);
  while (!pending.empty()) {
    const std::unique_ptr<Node> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children_) pending.push_back(std::move(child));
    node->children_.clear();
  }
}

std::string Node::attr(std::string_view key) const {
  const std::string* value = findAttr(key);
  return value ? *value : std::string();
}

const std::string* Node::findAttr(std::string_view key) const {
  for (const auto& [k, v] : attributes_) {
    if (k == key) return &v;
  }
  return nullptr;
}

void Node::setAttr(std::string_view key, std::string value) {
  for (auto& [k, v] : attributes_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  attributes_.emplace_back(std::string(key), std::move(value));
}

void Node::appendAttr(std::string key, std::string value) {
  attributes_.emplace_back(std::move(key), std::move(value));
}

std::vector<Node*> Node::children() const {
  std::vector<Node*> out;
  for (const auto& child : children_) {
    if (child->kind_ == Kind::element) out.push_back(child.get());
  }
  return out;
}

Node& Node::append(std::unique_ptr<Node> child) {
  return insert(children_.size(), std::move(child));
}

Node& Node::insert(std::size_t at, std::unique_ptr<Node> child) {
  child->parent_ = this;
  const auto it =
      children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
  return **it;
}

std::string Node::outerHtml() const {
  std::string out;
  writeMarkup(*this, kind_ != Kind::document, out);
  return out;
}

std::string Node::innerHtml() const {
  std::string out;
  writeMarkup(*this, false, out);
  return out;
}

std::string Node::xml(bool includeSelf) const {
  std::string out;
  writeMarkup(*this, includeSelf && kind_ != Kind::document, out, true);
  return out;
}

std::optional<Document> Document::parse(std::string_view markup, bool* tooDeep) {
  if (markup.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  bool deep = false;
  if (auto fast = parseXml(markup, deep)) return fast;
  if (deep) {
    platform::logErr("document: elements nested deeper than " + std::to_string(kMaxDocumentDepth) +
                     " levels refused");
    if (tooDeep) *tooDeep = true;
    return std::nullopt;
  }
  return parseHtml(markup, tooDeep);
}

namespace {

// Names the HTML route keeps as written (lower-cased): ASCII letters, digits, ".", "-" and "_",
// starting with a letter, shorter than the parser's name buffer.
bool plainName(const char* name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0])) return false;
  std::size_t n = 1;
  for (; name[n]; ++n) {
    const char c = name[n];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '_') return false;
    if (n >= 99) return false;
  }
  return true;
}

std::string lowered(const char* name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Every "&" starts one of XML's own references to a character both routes decode alike.
bool plainReferences(std::string_view markup) {
  for (std::size_t at = markup.find('&'); at != std::string_view::npos;
       at = markup.find('&', at + 1)) {
    const std::string_view rest = markup.substr(at + 1);
    if (rest.starts_with("lt;") || rest.starts_with("gt;") || rest.starts_with("amp;") ||
        rest.starts_with("quot;") || rest.starts_with("apos;")) {
      continue;
    }
    if (!rest.starts_with('#')) return false;
    const bool hex = rest.size() > 1 && rest[1] == 'x';  // XML has no "&#X"
    std::size_t i = hex ? 2 : 1;
    std::uint32_t value = 0;
    for (; i < rest.size() && rest[i] != ';' && i < 10; ++i) {
      const char c = rest[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (i >= rest.size() || rest[i] != ';' || i == (hex ? 2u : 1u)) return false;
    // Controls, the range HTML reads as Windows-1252, surrogates and beyond: the HTML route's.
    const bool plain = value == 9 || value == 10 || (value >= 0x20 && value < 0x7F) ||
                       (value >= 0xA0 && value < 0xD800) ||
                       (value > 0xDFFF && value <= 0x10FFFF && value != 0xFFFE && value != 0xFFFF);
    if (!plain) return false;
  }
  return true;
}

// Only characters XML allows (the HTML route drops the others): no C0 controls but tab, line
// feed and carriage return, no U+FFFE or U+FFFF.
bool xmlCharacters(std::string_view markup) {
  for (const char c : markup) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
  }
  return markup.find("\xEF\xBF\xBE") == std::string_view::npos &&
         markup.find("\xEF\xBF\xBF") == std::string_view::npos;
}

}  // namespace

std::optional<Document> Document::parseXml(std::string_view markup, bool& tooDeep) {
  std::string_view body = markup;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (!xmlCharacters(body) || !platform::validUtf8(body) ||
      !plainReferences(body)) {
    return std::nullopt;
  }
  // A leading declaration becomes the comment an HTML5 parser makes of it.
  std::string declaration;
  if (body.starts_with("<?xml")) {
    const auto end = body.find("?>");
    if (end == std::string_view::npos || body.substr(0, end).find('>') != std::string_view::npos) {
      return std::nullopt;
    }
    declaration = body.substr(1, end);
  }
  pugi::xml_document xml;
  const unsigned flags = pugi::parse_ws_pcdata | pugi::parse_escapes | pugi::parse_declaration |
                         pugi::parse_comments | pugi::parse_pi | pugi::parse_cdata |
                         pugi::parse_doctype | pugi::parse_fragment;
  if (!xml.load_buffer(body.data(), body.size(), flags, pugi::encoding_utf8)) return std::nullopt;

  Document document;
  document.root_ = std::make_unique<Node>(Node::Kind::document, "#root");
  const bool declared = !declaration.empty();
  if (declared) {
    document.root_->append(std::make_unique<Node>(Node::Kind::comment, std::move(declaration)));
  }
  Node& html = document.root_->append(std::make_unique<Node>(Node::Kind::element, "html"));
  html.append(std::make_unique<Node>(Node::Kind::element, "head"));
  Node& top = html.append(std::make_unique<Node>(Node::Kind::element, "body"));

  struct Pending {
    pugi::xml_node source;
    Node* parent;
    std::size_t depth;
  };
  std::vector<Pending> stack;
  bool seenElement = false;
  for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
    switch (node.type()) {
      case pugi::node_declaration:
        // Only the leading "<?xml" read above (pugixml also takes "<?XML" and "<?Xml").
        if (!declared || seenElement || node != xml.first_child()) return std::nullopt;
        break;
      case pugi::node_pcdata:
        // Text before the first element is dropped, text after it lands in the body.
        if (seenElement) {
          top.append(std::make_unique<Node>(Node::Kind::text, node.value()));
        } else if (std::string_view(node.value()).find_first_not_of(" \t\r\n") !=
                   std::string_view::npos) {
          return std::nullopt;
        }
        break;
      case pugi::node_element:
        seenElement = true;
        stack.push_back({node, &top, 3});
        while (!stack.empty()) {
          const auto [source, parent, depth] = stack.back();
          stack.pop_back();
          if (depth > kMaxDocumentDepth) {
            tooDeep = true;
            return std::nullopt;
          }
          if (source.type() == pugi::node_pcdata) {
            parent->append(std::make_unique<Node>(Node::Kind::text, source.value()));
            continue;
          }
          if (source.type() != pugi::node_element || !plainName(source.name())) return std::nullopt;
          std::string name = lowered(source.name());
          // Elements HTML knows are shaped by its content rules: the HTML route's.
          if (htmlTagLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) return std::nullopt;
          auto element = std::make_unique<Node>(Node::Kind::element, std::move(name));
          std::size_t count = 0;
          for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute()) ++count;
          element->reserveAttributes(count + kDerivedAttributes);
          std::uint64_t seen = 0;  // one bit per name hash: the full search only on a clash
          for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute()) {
            if (!plainName(a.name())) return std::nullopt;
            std::string key = lowered(a.name());
            const std::uint64_t bit = std::uint64_t{1} << (std::hash<std::string>{}(key) % 64);
            // The HTML route keeps the first of two names equal once lower-cased.
            if ((seen & bit) != 0 && element->findAttr(key)) return std::nullopt;
            seen |= bit;
            element->appendAttr(std::move(key), a.value());
          }
          Node& added = parent->append(std::move(element));
          const std::size_t first = stack.size();
          for (pugi::xml_node c = source.first_child(); c; c = c.next_sibling()) {
            stack.push_back({c, &added, depth + 1});
          }
          std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
        }
        break;
      default:
        return std::nullopt;
    }
  }
  if (!seenElement) return std::nullopt;
  document.index();
  return document;
}

std::optional<Document> Document::parseSource(std::string_view markup, bool& tooDeep) {
  std::string_view body = markup;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (!platform::validUtf8(body)) return std::nullopt;
  auto server = std::make_shared<internal::ServerSource>();
  server->text.assign(body);
  const unsigned flags = pugi::parse_ws_pcdata_single | pugi::parse_escapes | pugi::parse_cdata |
                         pugi::parse_eol;
  if (!server->xml.load_buffer(server->text.data(), server->text.size(), flags,
                               pugi::encoding_utf8)) {
    return std::nullopt;
  }
  const pugi::xml_node first = server->xml.document_element();
  if (!first) return std::nullopt;

  Document document;
  document.root_ = std::make_unique<Node>(Node::Kind::document, "#root");
  Node* top = document.root_.get();
  std::size_t depth = 1;
  if (std::string_view(first.name()) != "html") {
    Node& html = document.root_->append(std::make_unique<Node>(Node::Kind::element, "html"));
    html.append(std::make_unique<Node>(Node::Kind::element, "head"));
    top = &html.append(std::make_unique<Node>(Node::Kind::element, "body"));
    depth = 3;
  }
  struct Pending {
    pugi::xml_node source;
    Node* parent;
    std::size_t depth;
  };
  std::vector<Pending> stack{{first, top, depth}};
  while (!stack.empty()) {
    const auto [source, parent, level] = stack.back();
    stack.pop_back();
    if (level > kMaxDocumentDepth) {
      tooDeep = true;
      return std::nullopt;
    }
    if (source.type() == pugi::node_pcdata || source.type() == pugi::node_cdata) {
      parent->append(std::make_unique<Node>(Node::Kind::text, source.value()));
      continue;
    }
    if (source.type() != pugi::node_element) continue;
    auto element = std::make_unique<Node>(Node::Kind::element, source.name());
    std::size_t count = 0;
    for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute()) ++count;
    element->reserveAttributes(count + kDerivedAttributes + kVocabularyAttributes);
    for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute()) {
      element->appendAttr(a.name(), a.value());
    }
    Node& added = parent->append(std::move(element));
    server->position.emplace(source.internal_object(), server->elements.size());
    server->nodes.push_back(source);
    server->elements.push_back(&added);
    const std::size_t from = stack.size();
    for (pugi::xml_node c = source.first_child(); c; c = c.next_sibling()) {
      stack.push_back({c, &added, level + 1});
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
  }
  document.index();
  document.server_ = std::move(server);
  return document;
}

std::optional<Document> Document::parseHtml(std::string_view markup, bool* tooDeep) {
  const std::unique_ptr<xmlDoc, XmlDocFree> parsed(
      htmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr, "UTF-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                         HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | XML_PARSE_HUGE));
  if (!parsed) return std::nullopt;

  Document document;
  document.root_ = std::make_unique<Node>(Node::Kind::document, "#root");
  // Copy libxml2's tree into ours, iteratively.
  struct Pending {
    xmlNode* source;
    Node* parent;
    std::size_t depth;
  };
  std::vector<Pending> stack;
  for (xmlNode* top = parsed->children; top; top = top->next)
    stack.push_back({top, document.root_.get(), 1});
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    auto [source, parent, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDocumentDepth) {
      platform::logErr("document: elements nested deeper than " +
                       std::to_string(kMaxDocumentDepth) + " levels refused");
      if (tooDeep) *tooDeep = true;
      return std::nullopt;
    }
    std::unique_ptr<Node> copy;
    switch (source->type) {
      case XML_ELEMENT_NODE: {
        copy = std::make_unique<Node>(Node::Kind::element, text(source->name));
        for (xmlAttr* a = source->properties; a; a = a->next) {
          copy->setAttr(text(a->name), attributeValue(a));
        }
        break;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        copy = std::make_unique<Node>(Node::Kind::text, text(source->content));
        break;
      case XML_COMMENT_NODE:
        copy = std::make_unique<Node>(Node::Kind::comment, text(source->content));
        break;
      case XML_PI_NODE: {
        // An HTML5 parser keeps "<?xml ...?>" as the comment "<!--?xml ...?-->".
        // libxml2 ends the content at ">", so it keeps the closing "?" of "?>".
        std::string content = "?" + text(source->name);
        if (source->content) content += " " + text(source->content);
        if (!content.ends_with('?')) content += '?';
        copy = std::make_unique<Node>(Node::Kind::comment, std::move(content));
        break;
      }
      default:
        continue;
    }
    Node& added = parent->append(std::move(copy));
    if (source->type == XML_ELEMENT_NODE) {
      std::vector<Pending> kids;
      for (xmlNode* c = source->children; c; c = c->next) kids.push_back({c, &added, depth + 1});
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
  }

  document.wrap();
  return document;
}

void Document::wrap() {
  // The shape an HTML5 parser gives: html holding head, then body.
  Node* html = nullptr;
  for (Node* e : root_->children()) {
    if (e->name() == "html") html = e;
  }
  if (!html) {
    html = &root_->append(std::make_unique<Node>(Node::Kind::element, "html"));
  }
  const auto children = html->children();
  if (std::none_of(children.begin(), children.end(), [](Node* n) { return n->name() == "head"; })) {
    html->insert(0, std::make_unique<Node>(Node::Kind::element, "head"));
  }
  if (std::none_of(children.begin(), children.end(), [](Node* n) { return n->name() == "body"; })) {
    html->append(std::make_unique<Node>(Node::Kind::element, "body"));
  }
  index();
}

void Document::index() {
  // Elements in document order.
  elements_.clear();
  std::vector<Node*> walk{root_.get()};
  while (!walk.empty()) {
    Node* n = walk.back();
    walk.pop_back();
    elements_.push_back(n);
    const auto& kids = n->nodes();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if ((*it)->isElement()) walk.push_back(it->get());
    }
  }
}

Node* Document::firstByTag(std::string_view tag) const {
  for (Node* e : elements_) {
    if (e->kind() == Node::Kind::element && e->name() == tag) return e;
  }
  return nullptr;
}

}  // namespace vistrel::node
