#pragma once

#include <string>
#include <string_view>

namespace vistrel::cli {

/// Texts for people beside the operation list: "orders" (the eight scan orders), "selectors"
/// (element selectors and XPath on every kind of page source) and "targets" (what find, wait and
/// tap look for). Empty for an unknown topic.
std::string_view helpTopic(std::string_view name);

/// The topic that explains an operation's arguments further ("" when none does).
std::string_view topicOf(std::string_view operation);

}  // namespace vistrel::cli
