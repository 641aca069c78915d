#pragma once

// Page sources in the forms the device servers write them, as large as real screens' (a settings
// list of a few hundred rows inside two dozen levels of layout): UiAutomator2 (Android),
// XCUITest (iOS) and Appium's generic form. Deterministic; Chinese texts and XML entities among
// the labels. Each row holds an icon, a title, a detail and a switch; row r's title is "Row r"
// (every seventh one in Chinese: "第r行"), its switch is on for even rows, and the list's last
// element is an "OK" button.

#include <string>

namespace vistrel::test {

struct SourceShape {
  int rows = 800;        // 5 elements a row (4 in the generic form), plus the layout around them
  int nesting = 24;      // layouts around the list
  int rowHeight = 160;   // pixels (Android) or points / 3 (iOS)
};

inline std::string rowTitle(int r) {
  return r % 7 == 3 ? "\xE7\xAC\xAC" + std::to_string(r) + "\xE8\xA1\x8C"  // 第r行
                    : "Row " + std::to_string(r);
}

/// An Android page source as UiAutomator2 writes it: elements named by their class, bounds in
/// pixels "[x1,y1][x2,y2]", 1080 x 2340.
inline std::string androidSource(const SourceShape& shape = {}) {
  std::string s = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\r\n<hierarchy index=\"0\" "
                  "class=\"hierarchy\" rotation=\"0\" width=\"1080\" height=\"2340\">";
  const auto node = [&](const std::string& cls, const std::string& text, const std::string& id,
                        const std::string& desc, int x1, int y1, int x2, int y2, int index,
                        bool clickable, bool checked, bool close) {
    s += "<" + cls + " index=\"" + std::to_string(index) +
         "\" package=\"com.example.settings\" class=\"" + cls + "\" text=\"" + text +
         "\" resource-id=\"" + id + "\" checkable=\"" + (cls == "android.widget.Switch" ? "true" : "false") +
         "\" checked=\"" + (checked ? "true" : "false") + "\" clickable=\"" +
         (clickable ? "true" : "false") +
         "\" enabled=\"true\" focusable=\"false\" focused=\"false\" long-clickable=\"false\" "
         "password=\"false\" scrollable=\"false\" selected=\"false\" bounds=\"[" +
         std::to_string(x1) + "," + std::to_string(y1) + "][" + std::to_string(x2) + "," +
         std::to_string(y2) + "]\" displayed=\"true\" content-desc=\"" + desc + "\"" +
         (close ? " />" : ">");
  };
  for (int d = 0; d < shape.nesting; ++d) {
    node(d % 2 ? "android.widget.LinearLayout" : "android.widget.FrameLayout", "",
         d == 5 ? "android:id/content" : "", "", 0, 0, 1080, 2340, 0, false, false, false);
  }
  node("androidx.recyclerview.widget.RecyclerView", "", "com.example.settings:id/list", "", 0, 200,
       1080, 2340, 0, false, false, false);
  for (int r = 0; r < shape.rows; ++r) {
    const int top = 200 + r * shape.rowHeight, bottom = top + shape.rowHeight;
    node("android.widget.LinearLayout", "", "com.example.settings:id/row", "", 0, top, 1080, bottom,
         r, true, false, false);
    node("android.widget.ImageView", "", "com.example.settings:id/icon", "Icon &amp; badge " + std::to_string(r),
         40, top + 40, 120, top + 120, 0, false, false, true);
    node("android.widget.TextView", rowTitle(r), "com.example.settings:id/title", "", 160, top + 20,
         800, top + 90, 1, false, false, true);
    node("android.widget.TextView", "Detail &lt;" + std::to_string(r) + "&gt;&#10;line two",
         "com.example.settings:id/summary", "", 160, top + 90, 800, top + 140, 2, false, false,
         true);
    node("android.widget.Switch", r % 2 ? "OFF" : "ON", "com.example.settings:id/switch", "", 900,
         top + 50, 1040, top + 110, 3, true, r % 2 == 0, true);
    s += "</android.widget.LinearLayout>";
  }
  s += "</androidx.recyclerview.widget.RecyclerView>";
  node("android.widget.Button", "OK", "com.example.settings:id/ok", "Confirm", 700, 2200, 1040,
       2300, 1, true, false, true);
  for (int d = shape.nesting - 1; d >= 0; --d) {
    s += d % 2 ? "</android.widget.LinearLayout>" : "</android.widget.FrameLayout>";
  }
  return s + "</hierarchy>";
}

/// An iOS page source as XCUITest writes it: XCUIElementType elements with x, y, width, height
/// in points, 390 x 844, pretty-printed.
inline std::string iosSource(const SourceShape& shape = {}) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppiumAUT>\n";
  const auto element = [&](const std::string& type, const std::string& name,
                           const std::string& label, const std::string& value, int x, int y, int w,
                           int h, int index, bool accessible, bool close, int depth) {
    s += std::string(std::size_t(depth) * 2, ' ') + "<XCUIElementType" + type +
         " type=\"XCUIElementType" + type + "\"" + (name.empty() ? "" : " name=\"" + name + "\"") +
         (label.empty() ? "" : " label=\"" + label + "\"") +
         (value.empty() ? "" : " value=\"" + value + "\"") +
         " enabled=\"true\" visible=\"true\" accessible=\"" + (accessible ? "true" : "false") +
         "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" index=\"" +
         std::to_string(index) + "\"" + (close ? "/>\n" : ">\n");
  };
  element("Application", "Settings", "Settings", "", 0, 0, 390, 844, 0, false, false, 1);
  element("Window", "", "", "", 0, 0, 390, 844, 0, false, false, 2);
  for (int d = 0; d < shape.nesting; ++d) element("Other", "", "", "", 0, 0, 390, 844, 0, false, false, 3 + d);
  const int depth = 3 + shape.nesting;
  element("Table", "list", "", "", 0, 64, 390, 780, 0, false, false, depth);
  const int row = shape.rowHeight / 3;
  for (int r = 0; r < shape.rows; ++r) {
    const int top = 64 + r * row;
    element("Cell", "", "", "", 0, top, 390, row, r, false, false, depth + 1);
    element("Image", "icon" + std::to_string(r), "Icon &amp; badge " + std::to_string(r), "", 13,
            top + 13, 27, 27, 0, true, true, depth + 2);
    element("StaticText", rowTitle(r), rowTitle(r), "", 53, top + 7, 213, 23, 1, true, true,
            depth + 2);
    element("StaticText", "Detail &lt;" + std::to_string(r) + "&gt;", "Detail &lt;" + std::to_string(r) + "&gt;", "", 53,
            top + 30, 213, 17, 2, true, true, depth + 2);
    element("Switch", "switch" + std::to_string(r), rowTitle(r), r % 2 ? "0" : "1", 300, top + 11, 51, 31, 3,
            true, true, depth + 2);
    s += std::string(std::size_t(depth + 1) * 2, ' ') + "</XCUIElementTypeCell>\n";
  }
  s += std::string(std::size_t(depth) * 2, ' ') + "</XCUIElementTypeTable>\n";
  element("Button", "OK", "OK", "", 233, 780, 113, 33, 1, true, true, depth);
  for (int d = shape.nesting - 1; d >= 0; --d) {
    s += std::string(std::size_t(3 + d) * 2, ' ') + "</XCUIElementTypeOther>\n";
  }
  return s + "    </XCUIElementTypeWindow>\n  </XCUIElementTypeApplication>\n</AppiumAUT>\n";
}

/// Appium's generic form (its test driver's): left, top, width, height, no geometry else.
inline std::string appiumSource(const SourceShape& shape = {}) {
  std::string s = "<app>";
  for (int d = 0; d < shape.nesting; ++d) s += "<MockView left=\"0\" top=\"0\" width=\"390\" height=\"844\">";
  s += "<MockListView id=\"list\" left=\"0\" top=\"64\" width=\"390\" height=\"780\">";
  for (int r = 0; r < shape.rows; ++r) {
    const int top = 64 + r * 50;
    s += "<MockListItem id=\"row" + std::to_string(r) + "\" name=\"" + rowTitle(r) +
         "\" left=\"0\" top=\"" + std::to_string(top) + "\" width=\"390\" height=\"50\">"
         "<MockImage left=\"13\" top=\"" + std::to_string(top + 13) + "\" width=\"27\" height=\"27\"/>"
         "<MockText name=\"" + rowTitle(r) + "\" left=\"53\" top=\"" + std::to_string(top + 7) +
         "\" width=\"213\" height=\"23\"/>"
         "<MockSwitch id=\"switch" + std::to_string(r) + "\" value=\"" + (r % 2 ? "0" : "1") +
         "\" left=\"300\" top=\"" + std::to_string(top + 11) +
         "\" width=\"51\" height=\"31\" visible=\"" + (r == 1 ? "false" : "true") + "\"/>"
         "</MockListItem>";
  }
  s += "</MockListView><MockButton id=\"ok\" name=\"OK\" left=\"233\" top=\"780\" width=\"113\" "
       "height=\"33\"/>";
  for (int d = 0; d < shape.nesting; ++d) s += "</MockView>";
  return s + "</app>";
}

}  // namespace vistrel::test
