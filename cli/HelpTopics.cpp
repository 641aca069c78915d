#include "cli/HelpTopics.h"

namespace vistrel::cli {
namespace {

constexpr std::string_view kOrders = R"(Scan orders ("orz" of findColor, findNotColor, findMultiColor)

Every order visits each pixel of the region once; they differ in which hit comes first:

  orz  first, then                         limit 1 answers
  1    columns left to right, each down    the leftmost hit (topmost among those)
  2    rows top to bottom, each rightward  the topmost hit (leftmost among those)
  3    rows top to bottom, each leftward   the topmost hit (rightmost among those)
  4    columns right to left, each down    the rightmost hit (topmost among those)
  5    columns right to left, each up      the rightmost hit (lowest among those)
  6    rows bottom to top, each leftward   the lowest hit (rightmost among those)
  7    rows bottom to top, each rightward  the lowest hit (leftmost among those)
  8    columns left to right, each up      the leftmost hit (lowest among those)

   1 |||>      2 ====>     3 <====     4 <|||
     vvv         ====>       <====       vvv
   5 <^^^      6 <====     7 ====>     8 ^^^>
     |||         <====       ====>       |||
Any other orz answers "" (nothing searched).
)";

constexpr std::string_view kSelectors = R"(Element selectors (getNodeInfo, getOneNodeInfo, ...ForNode; the script layer's node targets)

A selector list is a JSON array of objects whose keys are conditions: an element matches when it
meets every key of every object (a key whose value is "" or null sets none). Every value is a
text: [{"index": "2"}], not [{"index": 2}].

  name, label, id, value   equal to the element's accessibility text of that name
  nameMatch, labelMatch,   the text matches a regular expression (PCRE2)
  idMatch, valueMatch
  type, typeMatch          the element's type: the server's own type name as the source writes
                           it (XCUIElementTypeButton or Button, android.widget.Button, button)
  enable, visible,         "true" or "false"
  selected, accessible
  index, depth, childcount a decimal number
  nid                      the element's node id (from an earlier answer)
  bounds                   "left,top,right,bottom": the element lies inside this rectangle
  xpath                    an XPath expression instead of every other key

Page sources loaded through a device (WebDriverDevice.pageSource) are described in these terms
whatever the server, and XPath reads them as the server writes them:

  Android (UiAutomator2)   [{"id": "com.example:id/ok"}]  [{"name": "OK", "type": "android.widget.Button"}]
                           [{"xpath": "//android.widget.Button[@text='OK']"}]
                           name: text, else content-desc; label: content-desc, else text;
                           value: text; id: resource-id; type: class; bounds in pixels
  iOS (XCUITest)           [{"name": "OK", "type": "XCUIElementTypeButton"}]  [{"labelMatch": "^Sign"}]
                           [{"xpath": "//XCUIElementTypeButton[@name='OK']"}]; bounds in points
  Appium's generic form    [{"id": "ok"}]  [{"xpath": "//MockButton[@id='ok']"}]
  Browser pages            [{"name": "Buy"}]  [{"id": "buy", "type": "button"}]
                           [{"xpath": "//button[@id='buy']"}]; name and label: the accessible
                           name; value: a field's live value; bounds in CSS pixels

A document loaded with setDocument is read as given (names lower-cased: //xcuielementtypebutton).
)";

constexpr std::string_view kTargets = R"(Targets (locate, and find / wait / waitGone / tapOn of each device)

A target is a JSON object naming what to look for on a screenshot:

  {"image": ID or {"file": PATH}}   a picture: "threshold" (0.9), "scales" ([lo, hi] or a list),
                                    "from" ([width, height] of the screen it was cut from),
                                    "region" ([x, y, w, h]); "image": [...] for several pictures
  {"colour": "RRGGBB"}              a colour, or a pattern with "points" ("dx|dy|RRGGBB,...");
                                    "threshold" (0.9), "region"
  {"text": "Buy now"}               words read on the screen: "match" ("contains", "exact",
                                    "regex"), "ignoreCase", "languages", "region"
  {"node": [selectors]}             an element of the device's page source (vistrel --help
  {"node": {"xpath": "..."}}        selectors); its bounds in screenshot pixels
  {"any": [targets]}                the first target found, in list order

A match: {"kind", "x", "y", "width", "height", "center": {"x", "y"}, "score"} (plus "text" or
"node"), in screenshot pixels. A wait that times out answers null with "why": the best
candidate seen, the threshold it missed, the last screenshot's id.
)";

}  // namespace

std::string_view helpTopic(std::string_view name) {
  if (name == "orders") return kOrders;
  if (name == "selectors") return kSelectors;
  if (name == "targets") return kTargets;
  return {};
}

std::string_view topicOf(std::string_view operation) {
  if (operation == "findColor" || operation == "findNotColor" || operation == "findMultiColor")
    return "orders";
  if (operation.find("NodeInfo") != std::string_view::npos) return "selectors";
  if (operation == "locate" || operation.ends_with(".find") || operation.ends_with(".wait") ||
      operation.ends_with(".waitGone") || operation.ends_with(".tapOn")) {
    return "targets";
  }
  return {};
}

}  // namespace vistrel::cli
