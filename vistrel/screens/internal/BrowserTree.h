#pragma once

namespace vistrel::screens::internal {

/// A script run in a browser session that answers the page's element tree as XML text in the
/// engine's vocabulary: every element with its own attributes (names HTML writes, those that
/// clash with the vocabulary kept as "html-NAME"), its rectangle in the layout viewport's CSS
/// pixels ("x", "y", "width", "height", "bounds"), "visible" (laid out, shown and inside the
/// viewport), "enable", "selected", "accessible", its accessible name ("label"; "name" where the
/// element has none of its own), its type (the tag), its live value, "index" and "depth"; texts
/// kept, scripts and styles left out. Names and values are XML-safe.
extern const char* const kBrowserTreeScript;

}  // namespace vistrel::screens::internal
