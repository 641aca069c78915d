#pragma once

#include <string_view>

#include "vistrel/node/Document.h"

namespace vistrel::node {

/// The forms of page source the device servers write.
enum class SourceForm {
  /// UiAutomator: "node" elements, or elements named by their class (UiAutomator2), with
  /// bounds="[x1,y1][x2,y2]" in pixels, text, content-desc, resource-id, class, enabled, ...
  android,
  /// XCUITest: XCUIElementType... elements with x, y, width, height in points, name, label,
  /// value, enabled, visible, accessible, index.
  ios,
  /// Appium's generic form: left, top, width, height; visible and enabled where known.
  appium,
  /// A browser page as the WebDriver device collects it: already in the vocabulary, CSS pixels.
  browser,
  /// Anything else: loaded as it is.
  other,
};

/// The form of a loaded page source, read from its first elements and their attributes.
SourceForm recogniseForm(const Document& document);

/// Writes every element's attributes in the engine's vocabulary beside the server's own (an
/// attribute the element already has is never replaced):
///
/// | vocabulary | Android | iOS | Appium |
/// |---|---|---|---|
/// | name | text, else content-desc | name | name |
/// | label | content-desc, else text | label | label |
/// | value | text | value | value |
/// | id | resource-id | (none) | id |
/// | type | class, else the element's name | type (its prefix dropped at load) | type, else the name |
/// | enable | enabled | enabled | enabled, else "true" |
/// | visible | displayed, else "true" | visible | visible, else "true" |
/// | selected | selected | selected | selected |
/// | accessible | (none) | accessible | (none) |
/// | x, y, width, height | from bounds | as written | left, top, width, height |
/// | bounds | as written | from x, y, width, height | from left, top, width, height |
/// | index | index | index | index |
/// | depth | the element's depth under the source's root (0), every form |
///
/// Geometry is in the source's units (Android pixels, iOS points, browser and Appium CSS pixels
/// or points): a device converts it to screenshot pixels with its scale. Fractional numbers are
/// rounded to whole units.
void describeInVocabulary(Document& document, SourceForm form);

}  // namespace vistrel::node
