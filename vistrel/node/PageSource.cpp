#include "vistrel/node/PageSource.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace vistrel::node {
namespace {

// The source's own elements: the children of the wrapping body (or the html a browser's tree is).
const Node* sourceRoot(const Document& document) {
  const Node& root = document.root();
  for (const Node* e : root.children()) {
    if (e->name() != "html") continue;
    if (e->findAttr("bounds")) return e;  // a browser's tree is its own html
    for (const Node* part : e->children()) {
      if (part->name() == "body") {
        const auto inside = part->children();
        return inside.empty() ? nullptr : inside.front();
      }
    }
  }
  return nullptr;
}

// A number of the source, rounded to a whole unit; absent when the text is none.
std::optional<long long> whole(const std::string* text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 1e12) {
    return std::nullopt;
  }
  return std::llround(value);
}

// "[x1,y1][x2,y2]" read as four whole numbers.
std::optional<std::array<long long, 4>> boundsOf(const std::string* text) {
  if (!text) return std::nullopt;
  long long v[4];
  char tail = 0;
  if (std::sscanf(text->c_str(), "[%lld,%lld][%lld,%lld]%c", &v[0], &v[1], &v[2], &v[3], &tail) !=
      4) {
    return std::nullopt;
  }
  return std::array<long long, 4>{v[0], v[1], v[2], v[3]};
}

void add(Node& e, std::string_view key, std::string value) {
  if (!e.findAttr(key)) e.appendAttr(std::string(key), std::move(value));
}

void addFirst(Node& e, std::string_view key, std::initializer_list<std::string_view> sources) {
  if (e.findAttr(key)) return;
  for (const auto source : sources) {
    const std::string* v = e.findAttr(source);
    if (v && !v->empty()) {
      e.appendAttr(std::string(key), *v);
      return;
    }
  }
}

void addCopy(Node& e, std::string_view key, std::string_view source) {
  if (const std::string* v = e.findAttr(source)) add(e, key, *v);
}

// x, y, width, height and bounds from a rectangle.
void addGeometry(Node& e, long long x, long long y, long long w, long long h) {
  add(e, "x", std::to_string(x));
  add(e, "y", std::to_string(y));
  add(e, "width", std::to_string(w));
  add(e, "height", std::to_string(h));
  add(e, "bounds", "[" + std::to_string(x) + "," + std::to_string(y) + "][" +
                       std::to_string(x + w) + "," + std::to_string(y + h) + "]");
}

// The rectangle from an origin and a size given by the named attributes.
void geometryFrom(Node& e, std::string_view left, std::string_view top) {
  const auto x = whole(e.findAttr(left)), y = whole(e.findAttr(top));
  const auto w = whole(e.findAttr("width")), h = whole(e.findAttr("height"));
  if (!x || !y || !w || !h) return;
  // The rounded numbers replace fractional ones, so that the edges derived from them hold.
  e.setAttr("width", std::to_string(*w));
  e.setAttr("height", std::to_string(*h));
  if (left == "x") e.setAttr("x", std::to_string(*x));
  if (top == "y") e.setAttr("y", std::to_string(*y));
  addGeometry(e, *x, *y, *w, *h);
}

void describeAndroid(Node& e) {
  if (const auto b = boundsOf(e.findAttr("bounds"))) {
    addGeometry(e, (*b)[0], (*b)[1], (*b)[2] - (*b)[0], (*b)[3] - (*b)[1]);
  }
  addFirst(e, "name", {"text", "content-desc"});
  addFirst(e, "label", {"content-desc", "text"});
  addCopy(e, "value", "text");
  addFirst(e, "id", {"resource-id"});
  if (!e.findAttr("type")) add(e, "type", e.findAttr("class") ? *e.findAttr("class") : e.name());
  addCopy(e, "enable", "enabled");
  addFirst(e, "visible", {"displayed"});
  add(e, "visible", "true");
}

void describeIos(Node& e) {
  geometryFrom(e, "x", "y");
  addCopy(e, "enable", "enabled");
  add(e, "type", e.name());
}

void describeAppium(Node& e) {
  geometryFrom(e, "left", "top");
  addCopy(e, "enable", "enabled");
  add(e, "enable", "true");
  add(e, "visible", "true");
  add(e, "type", e.name());
}

}  // namespace

SourceForm recogniseForm(const Document& document) {
  const Node* root = sourceRoot(document);
  if (!root) return SourceForm::other;
  if (root->name() == "html" && root->findAttr("bounds")) return SourceForm::browser;
  // The first elements tell: their names and the attributes they carry.
  std::size_t looked = 0;
  std::vector<const Node*> pending{root};
  while (!pending.empty() && looked < 64) {
    const Node* e = pending.back();
    pending.pop_back();
    ++looked;
    const std::string& name = e->name();
    if (name.starts_with("XCUIElementType")) return SourceForm::ios;
    if (boundsOf(e->findAttr("bounds")) &&
        (name == "node" || name.starts_with("android.") || e->findAttr("resource-id") ||
         e->findAttr("content-desc"))) {
      return SourceForm::android;
    }
    if (e->findAttr("left") && e->findAttr("top") && e->findAttr("width") &&
        e->findAttr("height")) {
      return SourceForm::appium;
    }
    for (const Node* c : e->children()) pending.push_back(c);
  }
  return SourceForm::other;
}

void describeInVocabulary(Document& document, SourceForm form) {
  if (form == SourceForm::other || form == SourceForm::browser) return;
  Node* root = const_cast<Node*>(sourceRoot(document));
  if (!root) return;
  struct Pending {
    Node* node;
    int depth;
  };
  std::vector<Pending> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [e, depth] = pending.back();
    pending.pop_back();
    switch (form) {
      case SourceForm::android:
        describeAndroid(*e);
        break;
      case SourceForm::ios:
        describeIos(*e);
        break;
      default:
        describeAppium(*e);
    }
    add(*e, "depth", std::to_string(depth));
    for (Node* c : e->children()) pending.push_back({c, depth + 1});
  }
}

}  // namespace vistrel::node
