#pragma once

// Measures of recognised text against the known text of a page.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vistrel::test {

/// The whole text of a file ("" when it cannot be read): a page's known text, a log.
inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

/// The characters (code points) of UTF-8 text, white space left out.
inline std::u32string characters(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0   ? c
                  : extra == 1 ? (c & 0x1Fu)
                  : extra == 2 ? (c & 0x0Fu)
                               : (c & 0x07u);
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    }
    if (cp != U' ' && cp != U'\n' && cp != U'\t' && cp != U'\r') out.push_back(cp);
  }
  return out;
}

/// The character error rate of a screen's text: edit distance over characters, white space
/// ignored (Chinese is written without spaces, and a reader may space it either way).
inline double screenErrorRate(const std::string& read, const std::string& expected) {
  const std::u32string r = characters(read), e = characters(expected);
  std::vector<std::size_t> previous(r.size() + 1), current(r.size() + 1);
  for (std::size_t j = 0; j <= r.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= e.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= r.size(); ++j) {
      current[j] = std::min(
          {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (e[i - 1] != r[j - 1] ? 1 : 0)});
    }
    std::swap(previous, current);
  }
  return e.empty() ? 0.0 : static_cast<double>(previous[r.size()]) / static_cast<double>(e.size());
}

/// The fewest edits that make `part` a stretch of `text` (characters, white space ignored): 0 when
/// it is one already.
inline std::size_t distanceWithin(const std::string& part, const std::string& text) {
  const std::u32string p = characters(part), t = characters(text);
  // Rows over the part, columns over the text; a stretch may start and end anywhere in the text.
  std::vector<std::size_t> previous(t.size() + 1, 0), current(t.size() + 1);
  for (std::size_t i = 1; i <= p.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= t.size(); ++j) {
      current[j] = std::min(
          {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (p[i - 1] != t[j - 1] ? 1 : 0)});
    }
    std::swap(previous, current);
  }
  return *std::min_element(previous.begin(), previous.end());
}

}  // namespace vistrel::test
