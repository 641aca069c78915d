// Loading markup: the fast XML route must build exactly the tree the HTML route builds, or step
// aside and leave the markup to the HTML route.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestImages.h"
#include "tests/support/TreeDump.h"
#include "vistrel/node/Document.h"

namespace vistrel::node {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Page sources as device agents write them: an Android hierarchy with entities, Chinese text and
// CRLF line ends, an iOS tree written pretty, and the fixtures of the other tests.
const std::string kAndroid =
    "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\r\n"
    "<hierarchy index=\"0\" class=\"hierarchy\" rotation=\"0\" width=\"1080\" height=\"2400\">\r\n"
    "  <node index=\"0\" text=\"设置 &amp; 更多\" resource-id=\"com.example:id/title\" "
    "class=\"android.widget.TextView\" package=\"com.example\" content-desc=\"&quot;Title&quot; "
    "&lt;main&gt;\" checkable=\"false\" checked=\"false\" clickable=\"true\" enabled=\"true\" "
    "focusable=\"true\" bounds=\"[0,66][1080,210]\" />\r\n"
    "  <node index=\"1\" text=\"Line&#10;break&#x9;tab &#39;q&#39; &#x1F600;\" class=\"x\" "
    "bounds=\"[0,210][1080,400]\"><node index=\"0\" text=\"\" bounds=\"[0,0][1,1]\"/></node>\r\n"
    "</hierarchy>";

const std::string kIos =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<AppiumAUT>\n"
    "  <XCUIElementTypeApplication type=\"XCUIElementTypeApplication\" name=\"Shop\" "
    "label=\"Shop\" enabled=\"true\" visible=\"true\" x=\"0\" y=\"0\" width=\"390\" "
    "height=\"844\">\n"
    "    <XCUIElementTypeButton type=\"XCUIElementTypeButton\" name=\"Add to cart\" "
    "value=\"\tindented\n two lines\" x=\"20\" y=\"700\" width=\"350\" height=\"50\"/>\n"
    "    <XCUIElementTypeStaticText>  text with  spaces  </XCUIElementTypeStaticText>\n"
    "  </XCUIElementTypeApplication>\n"
    "</AppiumAUT>\n   \n";

TEST(DocumentRoutes, PageSourcesTakeTheFastRouteToTheSameTree) {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"android", kAndroid},
      {"ios", kIos},
      {"fixture", readFile(VISTREL_TEST_DATA "/page.xml")},
      {"example", readFile(VISTREL_EXAMPLES_DIR "/page.xml")},
      {"no declaration", "<hierarchy><node a=\"1\"/>tail</hierarchy>"},
      {"byte order mark", "\xEF\xBB\xBF<root><leaf name=\"x\"/></root>"},
      {"text after the root", "<root/>\n after\n"},
      {"upper-case names", "<Root Name=\"A\"><Leaf-Item data.x_1=\"2\"/></Root>"},
      {"whitespace between", "<list>\n\t<item/>\n\t<item> </item>\r\n</list>"},
      {"several roots", "<first/> between <second>x</second>"},
  };
  for (const auto& [name, markup] : pages) {
    bool deep = false;
    const auto fast = Document::parseXml(markup, deep);
    ASSERT_TRUE(fast) << name;
    const auto html = Document::parseHtml(markup);
    ASSERT_TRUE(html) << name;
    EXPECT_EQ(test::dumpTree(*fast), test::dumpTree(*html)) << name;
    EXPECT_EQ(fast->root().outerHtml(), html->root().outerHtml()) << name;
    EXPECT_EQ(fast->elements().size(), html->elements().size()) << name;
  }
}

TEST(DocumentRoutes, WhatTheFastRouteCannotPromiseGoesTheHtmlWay) {
  // Each of these reads differently as HTML (or is not XML): the fast route steps aside, and
  // loading gives the HTML route's tree.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"html names", "<html><body><div>x</div></body></html>"},
      {"known element inside", "<root><p>x</p></root>"},
      {"named entity", "<root a=\"&nbsp;\"/>"},
      {"nul reference", "<root a=\"x&#0;y\"/>"},
      {"windows-1252 range", "<root a=\"&#150;\"/>"},
      {"namespace prefix", "<root xmlns:a=\"u\"><a:leaf/></root>"},
      {"duplicate after lower-casing", "<root A=\"1\" a=\"2\"/>"},
      {"long name", "<" + std::string(120, 'n') + "/>"},
      {"comment", "<root><!-- c --></root>"},
      {"cdata", "<root><![CDATA[<x>]]></root>"},
      {"processing instruction", "<root><?pi x?></root>"},
      {"doctype", "<!DOCTYPE root><root/>"},
      {"text before the root", "text<root/>"},
      {"not well-formed", "<root><a></root>"},
      {"unclosed", "<root"},
      {"invalid utf-8", "<root a=\"\xff\"/>"},
      {"nul byte", std::string("<root>\0</root>", 14)},
      {"control character", "<root>a\vb</root>"},
      {"noncharacter", "<root a=\"\xEF\xBF\xBE\"/>"},
      {"empty", ""},
      {"declaration only", "<?xml version=\"1.0\"?>"},
      {"declaration in other case", "<?Xml version=\"1.0\"?><root/>"},
      {"stylesheet instruction", "<?xml-stylesheet href=\"a\"?><root/>"},
  };
  for (const auto& [name, markup] : cases) {
    bool deep = false;
    EXPECT_FALSE(Document::parseXml(markup, deep)) << name;
    EXPECT_FALSE(deep) << name;
    const auto loaded = Document::parse(markup);
    const auto html = Document::parseHtml(markup);
    ASSERT_EQ(bool(loaded), bool(html)) << name;
    if (loaded) {
      EXPECT_EQ(test::dumpTree(*loaded), test::dumpTree(*html)) << name;
    }
  }
}

TEST(DocumentRoutes, LenientMarkupGivesOneTreeWhicheverRouteTakesIt) {
  const std::vector<std::string> cases = {
      "<r a=\"x<y\"/>",
      "<r a='x\"y'/>",
      "<r>1 > 0</r>",
      "<r a=b/>",
      "<r a/>",
      "<r>&#X41;&#65;</r>",
      "<r a=\"&#x10FFFF;\"/>",
      "<r>]]></r>",
      "<r\n  a=\"1\"\n/>",
      "<r></R>",
      "<r/></r>",
      "<r a=\"1\" a=\"2\"/>",
      "<r>&amp;lt;</r>",
      "<r>&#xD800;</r>",
      "<r>&#x7f;</r>",
      "<r>\x7f</r>",
  };
  for (const auto& markup : cases) {
    bool deep = false;
    const auto fast = Document::parseXml(markup, deep);
    const auto html = Document::parseHtml(markup);
    if (!fast) continue;
    ASSERT_TRUE(html) << markup;
    EXPECT_EQ(test::dumpTree(*fast), test::dumpTree(*html)) << markup;
  }
}

TEST(DocumentRoutes, DepthLimitHoldsOnBothRoutes) {
  test::CapturedOutput console;
  const auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<g>";
    for (int i = 0; i < levels; ++i) s += "</g>";
    return s;
  };
  // The host's root element sits at depth 3 (inside html and body).
  for (const int levels : {1022, 1023}) {
    bool deep = false;
    const bool fast = Document::parseXml(nested(levels), deep).has_value();
    bool htmlDeep = false;
    const bool html = Document::parseHtml(nested(levels), &htmlDeep).has_value();
    EXPECT_EQ(fast, html) << levels;
    EXPECT_EQ(deep, htmlDeep) << levels;
  }
  bool deep = false;
  EXPECT_FALSE(Document::parse(nested(5000), &deep));
  EXPECT_TRUE(deep);
}

}  // namespace
}  // namespace vistrel::node
