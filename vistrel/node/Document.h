#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel::node {

namespace internal {
struct ServerSource;
}

/// One node of a markup document: the document node itself, an element, a text or a comment.
/// Elements keep their attributes in order; names are lower case as the parser gives them.
class Node {
 public:
  enum class Kind { document, element, text, comment };

  Node(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  /// Takes the subtree apart without recursion, however deep it is.
  ~Node();
  /// A moved node keeps its children (their parent becomes the new node).
  Node(Node&& other) noexcept;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  Kind kind() const { return kind_; }
  /// Elements and the document node: the tag ("#root" for the document). Texts and comments: their
  /// content.
  const std::string& name() const { return name_; }
  bool isElement() const { return kind_ == Kind::element || kind_ == Kind::document; }

  /// The attribute's value; the empty text when absent.
  std::string attr(std::string_view key) const;
  const std::string* findAttr(std::string_view key) const;
  void setAttr(std::string_view key, std::string value);
  /// Adds an attribute the node does not have yet (no search).
  void appendAttr(std::string key, std::string value);
  void reserveAttributes(std::size_t count) { attributes_.reserve(count); }
  const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }

  Node* parent() const { return parent_; }
  /// Every child node (elements, texts, comments) in order.
  const std::vector<std::unique_ptr<Node>>& nodes() const { return children_; }
  /// The child elements in order.
  std::vector<Node*> children() const;
  Node& append(std::unique_ptr<Node> child);
  Node& insert(std::size_t at, std::unique_ptr<Node> child);

  /// This node's markup, its own tag included (the document node: its children's markup).
  std::string outerHtml() const;
  /// The markup of the children.
  std::string innerHtml() const;
  /// The markup as XML (with or without this node's own tag): every element closed, line breaks
  /// and tabs in attribute values written as character references.
  std::string xml(bool includeSelf) const;

 private:
  Kind kind_;
  std::string name_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
};

/// Elements may nest this deep in a loaded document (page sources nest a few dozen levels).
inline constexpr std::size_t kMaxDocumentDepth = 1024;
/// Attributes a loaded element gains (its node id, child count and edges), and those a device's
/// page source may gain in the engine's vocabulary.
inline constexpr std::size_t kDerivedAttributes = 6;
inline constexpr std::size_t kVocabularyAttributes = 12;

/// A parsed markup document: the document node and its elements in document order.
class Document {
 public:
  /// Parses markup leniently as HTML (recovering from errors): names lower-cased, the host's
  /// elements inside generated html, head and body elements, a leading XML declaration kept as
  /// the comment "<!--?xml ...?-->", elements written self-closing kept as leaves. Absent when
  /// the parser gives no document, or (with one line on standard error, and `tooDeep` set) when
  /// elements nest deeper than kMaxDocumentDepth. Well-formed XML in the form automation
  /// servers write takes a fast route to the same tree (parseXml); anything else parseHtml.
  static std::optional<Document> parse(std::string_view markup, bool* tooDeep = nullptr);
  /// The fast route: absent for any markup it cannot promise to read as parseHtml does
  /// (not well-formed XML, names HTML knows or would change, comments, processing
  /// instructions and sections, references other than XML's own). Sets `tooDeep` when the
  /// elements nest deeper than kMaxDocumentDepth.
  static std::optional<Document> parseXml(std::string_view markup, bool& tooDeep);
  /// The HTML route, for any markup.
  static std::optional<Document> parseHtml(std::string_view markup, bool* tooDeep = nullptr);
  /// A device's page source that is well-formed XML, its element and attribute names kept as the
  /// server writes them (XPath finds them in the server's own case): comments, declarations and
  /// processing instructions left out, character data kept as text. Inside html, head and body
  /// elements as the other routes give, unless the source's own root is "html" (a browser's
  /// tree). Absent when the markup is not well-formed XML (or not UTF-8), with `tooDeep` set when
  /// its elements nest deeper than kMaxDocumentDepth.
  static std::optional<Document> parseSource(std::string_view markup, bool& tooDeep);

  Node& root() const { return *root_; }
  /// A device source's own document (parseSource), or null.
  const internal::ServerSource* serverSource() const { return server_.get(); }
  /// The document node and every element, in document order.
  const std::vector<Node*>& elements() const { return elements_; }
  /// The first element with the tag, or null.
  Node* firstByTag(std::string_view tag) const;

 private:
  // The html, head and body elements the HTML route's parser may leave out.
  void wrap();
  // Lists the elements in document order.
  void index();

  std::unique_ptr<Node> root_;
  std::vector<Node*> elements_;
  std::shared_ptr<const internal::ServerSource> server_;
};

}  // namespace vistrel::node
