// Page sources as the device servers write them, loaded as a device loads them: every element
// described with its bounds in the engine's vocabulary, selectors by name, label, type and id,
// XPath in the server's own case, the server's own attributes kept.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/PageSources.h"
#include "vistrel/node/NodeManager.h"
#include "vistrel/node/PageSource.h"
#include "vistrel/node/XpathSelect.h"
#include "vistrel/node/internal/ServerSource.h"

namespace vistrel::node {
namespace {

using nlohmann::json;

json nodes(const NodeManager& m, const json& selectors) {
  const std::string answer = m.getNodeInfo(selectors.dump());
  return answer.empty() ? json::array() : json::parse(answer);
}

json one(const NodeManager& m, const json& selectors) {
  const std::string answer = m.getOneNodeInfo(selectors.dump());
  return answer.empty() ? json() : json::parse(answer);
}

json rect(int left, int top, int right, int bottom) {
  return {{"left", left}, {"right", right}, {"top", top}, {"bottom", bottom}};
}

struct Form {
  const char* what;
  std::string source;
  SourceForm form;
  std::size_t elements;  // elements of the source
  // Selectors and XPath expressions in the server's own terms, with the bounds they must find.
  json okByName, okByXpath, okBounds;
  json switchesOn;  // selectors of the switches that are on
  json chineseRow;  // selectors of row 3's title
};

std::vector<Form> forms() {
  const test::SourceShape shape;
  return {
      {"Android (UiAutomator2)", test::androidSource(shape), SourceForm::android,
       std::size_t(shape.nesting + 1 + shape.rows * 5 + 1),
       json::array({{{"name", "OK"}, {"type", "android.widget.Button"}}}),
       json::array({{{"xpath", "//android.widget.Button[@text='OK']"}}}),
       rect(700, 2200, 1040, 2300),
       json::array({{{"type", "android.widget.Switch"}, {"value", "ON"}}}),
       json::array({{{"name", "\xE7\xAC\xAC" "3\xE8\xA1\x8C"}, {"id", "com.example.settings:id/title"}}})},
      {"iOS (XCUITest)", test::iosSource(shape), SourceForm::ios,
       std::size_t(2 + shape.nesting + 1 + shape.rows * 5 + 1),
       json::array({{{"name", "OK"}, {"type", "XCUIElementTypeButton"}}}),
       json::array({{{"xpath", "//XCUIElementTypeButton[@name='OK']"}}}),
       rect(233, 780, 346, 813),
       json::array({{{"type", "Switch"}, {"value", "1"}}}),
       json::array({{{"label", "\xE7\xAC\xAC" "3\xE8\xA1\x8C"}, {"type", "XCUIElementTypeStaticText"}}})},
      {"Appium's generic form", test::appiumSource(shape), SourceForm::appium,
       std::size_t(shape.nesting + 1 + shape.rows * 4 + 1),
       json::array({{{"name", "OK"}, {"id", "ok"}}}),
       json::array({{{"xpath", "//MockButton[@id='ok']"}}}),
       rect(233, 780, 346, 813),
       json::array({{{"type", "MockSwitch"}, {"value", "1"}}}),
       json::array({{{"name", "\xE7\xAC\xAC" "3\xE8\xA1\x8C"}, {"type", "MockText"}}})},
  };
}

TEST(PageSources, EveryFormIsDescribedInTheEnginesVocabulary) {
  for (const auto& f : forms()) {
    SCOPED_TRACE(f.what);
    NodeManager m;
    ASSERT_TRUE(m.parseSource(f.source));
    // Every element of the source has a description with bounds (but its root element, which
    // has no geometry, and the wrapping html, head and body).
    const json all = nodes(m, json::array({{{"xpath", "//*"}}}));
    EXPECT_EQ(all.size(), f.elements);
    for (const auto& e : all) {
      ASSERT_TRUE(e.contains("bounds")) << e;
      EXPECT_LE(e["bounds"]["left"], e["bounds"]["right"]);
      EXPECT_TRUE(e.contains("depth")) << e;
      EXPECT_TRUE(e.contains("type")) << e;
    }
    // The OK button by selectors and by XPath in the server's case, with its bounds.
    EXPECT_EQ(one(m, f.okByName)["bounds"], f.okBounds) << one(m, f.okByName);
    EXPECT_EQ(one(m, f.okByXpath)["bounds"], f.okBounds);
    EXPECT_EQ(one(m, f.okByName)["enable"], true);
    EXPECT_EQ(one(m, f.okByName)["visible"], true);
    // Half the switches are on; Chinese text is read as written.
    EXPECT_EQ(nodes(m, f.switchesOn).size(), 400u);
    EXPECT_FALSE(one(m, f.chineseRow).is_null()) << "row 3's title in Chinese";
    bool deep = false;
    EXPECT_EQ(recogniseForm(*Document::parseSource(f.source, deep)), f.form);
  }
}

TEST(PageSources, TheServersOwnAttributesStayBesideTheVocabulary) {
  NodeManager m;
  ASSERT_TRUE(m.parseSource(test::androidSource({.rows = 4, .nesting = 3, .rowHeight = 160})));
  // Entities decoded, the server's names queried by XPath.
  const json icon = one(m, json::array({{{"xpath", "//android.widget.ImageView[@content-desc='Icon & badge 2']"}}}));
  EXPECT_EQ(icon["label"], "Icon & badge 2");
  EXPECT_EQ(icon["bounds"], rect(40, 560, 120, 640));
  const json detail =
      one(m, json::array({{{"xpath", "//*[@resource-id='com.example.settings:id/summary'][1]"}}}));
  EXPECT_EQ(detail["value"], "Detail <0>\nline two");
  // Parent navigation reaches the row; the row's children are its four parts.
  const std::string row = m.getNodeInfoParent(detail["nid"].get<std::string>());
  EXPECT_EQ(json::parse(row)["type"], "android.widget.LinearLayout");
  EXPECT_EQ(json::parse(m.getNodeInfoAllChildren(json::parse(row)["nid"].get<std::string>())).size(),
            4u);
  // The call surface's own route keeps answering as it always did: names lower-cased there.
  NodeManager exact;
  ASSERT_TRUE(exact.parse(test::androidSource({.rows = 4, .nesting = 3, .rowHeight = 160})));
  EXPECT_EQ(exact.getOneNodeInfo(R"([{"xpath": "//android.widget.Button"}])"), "");
  EXPECT_NE(exact.getOneNodeInfo(R"([{"xpath": "//android.widget.button"}])"), "");
}

TEST(PageSources, FractionalGeometryIsRoundedAndOddSourcesLoadAsTheyAre) {
  const struct {
    const char* what;
    const char* source;
    const char* bounds;  // of the element named "e", or "" for none
  } cases[] = {
      {"iOS points with fractions",
       R"(<XCUIElementTypeOther type="XCUIElementTypeOther" name="e" x="10.4" y="20.6" width="100.5" height="30"/>)",
       R"({"bottom":51,"left":10,"right":111,"top":21})"},
      {"Android bounds", R"(<hierarchy><node name="e" class="x" text="" bounds="[1,2][3,4]"/></hierarchy>)",
       R"({"bottom":4,"left":1,"right":3,"top":2})"},
      {"no geometry at all", R"(<root><item name="e"/></root>)", ""},
      {"not XML: read as setDocument reads it", R"(<div><p name="e">unclosed</div>)", ""},
  };
  for (const auto& c : cases) {
    NodeManager m;
    ASSERT_TRUE(m.parseSource(c.source)) << c.what;
    const std::string found = m.getOneNodeInfo(R"([{"name": "e"}])");
    if (*c.bounds) {
      ASSERT_NE(found, "") << c.what;
      EXPECT_EQ(json::parse(found)["bounds"], json::parse(c.bounds)) << c.what;
    } else {
      EXPECT_TRUE(found == "null" || found == "") << c.what << ": " << found;
    }
  }
  NodeManager m;
  EXPECT_FALSE(m.parseSource(""));
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  for (int i = 0; i < 2000; ++i) deep += "</a>";
  EXPECT_FALSE(m.parseSource(deep));
}

}  // namespace
}  // namespace vistrel::node

namespace vistrel::node {
namespace {

// A device source's XPath (pugixml over the server's own document) against libxml2 over the same
// text: the same elements for every expression, over the whole source and inside one element.
TEST(TreeXpath, FindsWhatLibxml2FindsInTheSameSource) {
  const test::SourceShape small{.rows = 30, .nesting = 5, .rowHeight = 160};
  const std::string sources[] = {test::androidSource(small), test::iosSource(small),
                                 test::appiumSource(small)};
  const char* expressions[] = {
      "//*", "/*/*", "//*[@name='OK']", "//*[contains(., 'Row 1')]", "//*[position()=2]",
      "(//*)[last()]", "//*[@index='0'][@enabled]", "//*[starts-with(@type,'XCUIElementTypeSw')]",
      "//*[@name='OK']/ancestor::*", "//*[@name='OK']/preceding-sibling::*[1]", "//*[not(*)]",
      "//*[@value='1' or @checked='true']", "//text()", "//@name", "count(//*)", "//*[",
      "//*[@bounds][3]/following::*[2]", "/hierarchy/*", "//*[@text='ON']/..",
      "//XCUIElementTypeSwitch[@value='1']", "//android.widget.Switch[@checked='true']",
      "//hierarchy/*", "/html/body/hierarchy/*[2]"};
  const auto nids = [](const std::optional<std::vector<const Node*>>& found) {
    std::vector<std::string> out;
    if (found) {
      for (const Node* e : *found) out.push_back(e->attr("nid"));
    }
    return out;
  };
  for (const auto& source : sources) {
    bool deep = false;
    auto document = Document::parseSource(source, deep);
    ASSERT_TRUE(document);
    for (Node* e : document->elements()) NodeManager::appendNid0(*e);
    const auto& server = *document->serverSource();
    std::size_t list = 0;
    for (std::size_t i = 0; i < server.elements.size(); ++i) {
      if (server.elements[i]->children().size() > 20) list = i;
    }
    const XpathDocument plain(server.text, false);
    const TreeXpath whole(server), inside(server, *server.elements[list]);
    for (const char* e : expressions) {
      std::optional<std::vector<const Node*>> want;
      if (const auto places = plain.places(e)) {
        want.emplace();
        for (const auto p : *places) want->push_back(server.elements[p]);
      }
      EXPECT_EQ(nids(whole.select(e)), nids(want)) << e;
      // Inside the list: the rows' elements only, whatever the expression's root.
      const auto within = inside.select(e);
      if (within) {
        for (const Node* n : *within) {
          const Node* up = n;
          while (up && up != server.elements[list]) up = up->parent();
          EXPECT_EQ(up, server.elements[list]) << "inside: " << e;
        }
      }
    }
    // The characters of a Chinese title are counted as characters (pugixml would count 7 bytes).
    const auto counted = nids(whole.select(
        "//*[starts-with(@text, '\xE7\xAC\xAC') and string-length(@text) = 3] | "
        "//*[starts-with(@name, '\xE7\xAC\xAC') and string-length(@name) = 3]"));
    const auto named = nids(whole.select(
        "//*[@text='\xE7\xAC\xAC" "3\xE8\xA1\x8C'] | //*[@name='\xE7\xAC\xAC" "3\xE8\xA1\x8C']"));
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(counted, named);
  }
}

}  // namespace
}  // namespace vistrel::node
