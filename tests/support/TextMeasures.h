#pragma once

// Measures of recognised text against the known text of a page.

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace vistrel::test {

/// Words separated by single spaces.
inline std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

/// Edit distance from `expected` to `read` over the length of `expected` (0.01 is 1 %).
inline double characterErrorRate(const std::string& read, const std::string& expected) {
  std::vector<std::size_t> previous(read.size() + 1), current(read.size() + 1);
  for (std::size_t j = 0; j <= read.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= expected.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= read.size(); ++j) {
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                             previous[j - 1] + (expected[i - 1] != read[j - 1] ? 1 : 0)});
    }
    std::swap(previous, current);
  }
  return static_cast<double>(previous[read.size()]) / static_cast<double>(expected.size());
}

}  // namespace vistrel::test
