#include "vistrel/node/PageSource.h"

#include <array>
#include <cmath>
#include <charconv>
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
  std::array<long long, 4> v{};
  const char* p = text->data();
  const char* end = p + text->size();
  for (std::size_t i = 0; i < 4; ++i) {
    if (p == end || *p != (i % 2 ? ',' : '[')) return std::nullopt;
    const auto [next, error] = std::from_chars(p + 1, end, v[i]);
    if (error != std::errc()) return std::nullopt;
    p = next;
    if (i % 2) {
      if (p == end || *p != ']') return std::nullopt;
      ++p;
    }
  }
  if (p != end) return std::nullopt;
  return v;
}

// The attributes of one element the description reads and writes, found in one pass.
struct Seen {
  enum Key {
    name, label, value, id, type, enable, visible, selected, x, y, width, height, bounds, depth,
    text, contentDesc, resourceId, cls, enabled, displayed, left, top, count
  };
  std::array<const std::string*, count> at{};

  explicit Seen(const Node& e) {
    static const std::pair<std::string_view, Key> kNames[] = {
        {"name", name},       {"label", label},         {"value", value},
        {"id", id},           {"type", type},           {"enable", enable},
        {"visible", visible}, {"selected", selected},   {"x", x},
        {"y", y},             {"width", width},         {"height", height},
        {"bounds", bounds},   {"depth", depth},         {"text", text},
        {"content-desc", contentDesc}, {"resource-id", resourceId}, {"class", cls},
        {"enabled", enabled}, {"displayed", displayed}, {"left", left},
        {"top", top}};
    for (const auto& [k, v] : e.attributes()) {
      for (const auto& [known, key] : kNames) {
        if (k == known) {
          if (!at[key]) at[key] = &v;
          break;
        }
      }
    }
  }
  const std::string* operator[](Key key) const { return at[key]; }
  // The first of the attributes that is there and not empty.
  const std::string* first(std::initializer_list<Key> wanted) const {
    for (const Key k : wanted) {
      if (at[k] && !at[k]->empty()) return at[k];
    }
    return nullptr;
  }
};

// Adds what the element lacks (the element's attributes were read into `seen` before).
class Describer {
 public:
  Describer(Node& e, const Seen& seen) : e_(e), seen_(seen) {}
  void add(Seen::Key key, std::string_view name, std::string value) {
    if (!seen_[key]) pending_.emplace_back(name, std::move(value));
  }
  void copy(Seen::Key key, std::string_view name, const std::string* from) {
    if (from) add(key, name, *from);
  }
  void geometry(long long x, long long y, long long w, long long h) {
    add(Seen::x, "x", std::to_string(x));
    add(Seen::y, "y", std::to_string(y));
    add(Seen::width, "width", std::to_string(w));
    add(Seen::height, "height", std::to_string(h));
    add(Seen::bounds, "bounds",
        "[" + std::to_string(x) + "," + std::to_string(y) + "][" + std::to_string(x + w) + "," +
            std::to_string(y + h) + "]");
  }
  ~Describer() {
    for (auto& [name, value] : pending_) e_.appendAttr(std::string(name), std::move(value));
  }

 private:
  Node& e_;
  const Seen& seen_;
  std::vector<std::pair<std::string_view, std::string>> pending_;
};

// The rectangle from an origin and a size; fractional numbers rounded in place, so that the
// edges derived from them hold.
void geometryFrom(Node& e, const Seen& seen, Describer& d, Seen::Key left, Seen::Key top) {
  const auto x = whole(seen[left]), y = whole(seen[top]);
  const auto w = whole(seen[Seen::width]), h = whole(seen[Seen::height]);
  if (!x || !y || !w || !h) return;
  const auto round = [&](Seen::Key key, std::string_view name, long long v) {
    if (seen[key] && *seen[key] != std::to_string(v)) e.setAttr(name, std::to_string(v));
  };
  round(Seen::width, "width", *w);
  round(Seen::height, "height", *h);
  if (left == Seen::x) round(Seen::x, "x", *x);
  if (top == Seen::y) round(Seen::y, "y", *y);
  d.geometry(*x, *y, *w, *h);
}

void describeAndroid(Node& e, int depth) {
  const Seen seen(e);
  Describer d(e, seen);
  if (const auto b = boundsOf(seen[Seen::bounds])) {
    d.geometry((*b)[0], (*b)[1], (*b)[2] - (*b)[0], (*b)[3] - (*b)[1]);
  }
  d.copy(Seen::name, "name", seen.first({Seen::text, Seen::contentDesc}));
  d.copy(Seen::label, "label", seen.first({Seen::contentDesc, Seen::text}));
  d.copy(Seen::value, "value", seen[Seen::text]);
  d.copy(Seen::id, "id", seen.first({Seen::resourceId}));
  d.add(Seen::type, "type", seen[Seen::cls] ? *seen[Seen::cls] : e.name());
  d.copy(Seen::enable, "enable", seen[Seen::enabled]);
  d.add(Seen::visible, "visible", seen.first({Seen::displayed}) ? *seen[Seen::displayed] : "true");
  d.add(Seen::depth, "depth", std::to_string(depth));
}

void describeIos(Node& e, int depth) {
  const Seen seen(e);
  Describer d(e, seen);
  geometryFrom(e, seen, d, Seen::x, Seen::y);
  d.copy(Seen::enable, "enable", seen[Seen::enabled]);
  d.add(Seen::type, "type", e.name());
  d.add(Seen::depth, "depth", std::to_string(depth));
}

void describeAppium(Node& e, int depth) {
  const Seen seen(e);
  Describer d(e, seen);
  geometryFrom(e, seen, d, Seen::left, Seen::top);
  d.add(Seen::enable, "enable", seen[Seen::enabled] ? *seen[Seen::enabled] : "true");
  d.add(Seen::visible, "visible", "true");
  d.add(Seen::type, "type", e.name());
  d.add(Seen::depth, "depth", std::to_string(depth));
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
        describeAndroid(*e, depth);
        break;
      case SourceForm::ios:
        describeIos(*e, depth);
        break;
      default:
        describeAppium(*e, depth);
    }
    for (Node* c : e->children()) pending.push_back({c, depth + 1});
  }
}

}  // namespace vistrel::node
