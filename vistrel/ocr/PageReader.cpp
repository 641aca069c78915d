#include "vistrel/ocr/PageReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <unordered_map>

#include "vistrel/ocr/LineReader.h"
#include "vistrel/ocr/TextDetector.h"
#include "vistrel/platform/TextRecognizer.h"
#include "vistrel/platform/internal/TextPage.h"

namespace vistrel::ocr {
namespace {

// How each level reads: boxes found on a copy whose longer side is at most `longSide`; each box
// read by Tesseract brought to `boxHeight` (its glyphs then a little over half as high), and read
// again by the neural recognizer when Tesseract's confidence is below `sure` (icons, Chinese, text
// on busy ground).
struct Level {
  int longSide;
  int boxHeight;
  float sure;
};
constexpr Level kFast{640, 32, 0.8f};
constexpr Level kAccurate{960, 40, 0.9f};
// A reading is a line from this confidence up (the neural recognizer's mean character
// probability; Tesseract's mean word confidence).
constexpr float kNeuralLeast = 0.5f;
constexpr float kTesseractLeast = 0.6f;
// Readings kept for boxes seen again; pages kept for their rows and boxes.
constexpr std::size_t kKeptReadings = 4096;
constexpr std::size_t kKeptPages = 4;

// --- Characters ---------------------------------------------------------------------------------

char32_t firstCodePoint(const std::string& s, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(at);
  int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  ++at;
  for (; extra > 0 && at < s.size(); --extra, ++at) cp = (cp << 6) | (byte(at) & 0x3F);
  return cp;
}

bool isCjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

bool isWordCharacter(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
         isCjk(c) || (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

bool cjkCharacter(const std::string& s) {
  std::size_t at = 0;
  return !s.empty() && isCjk(firstCodePoint(s, at));
}

// Whether the languages asked for lie within what the neural recognizer reads: Chinese and
// English (its dictionary has Chinese, Latin letters, digits and common signs).
bool neuralReads(const std::vector<std::string>& languages) {
  if (languages.empty()) return true;
  return std::all_of(languages.begin(), languages.end(), [](std::string code) {
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!code.empty() && code.front() == ' ') code.erase(code.begin());
    return code == "zh" || code.starts_with("zh-") || code.starts_with("zh_") || code == "en" ||
           code.starts_with("en-") || code.starts_with("en_");
  });
}

bool asksChinese(const std::vector<std::string>& languages) {
  return std::any_of(languages.begin(), languages.end(), [](std::string code) {
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!code.empty() && code.front() == ' ') code.erase(code.begin());
    return code == "zh" || code.starts_with("zh-") || code.starts_with("zh_");
  });
}

// --- Hashing pixels -----------------------------------------------------------------------------

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v * 0x9E3779B97F4A7C15ull;
  return ((h << 31) | (h >> 33)) * 0xC2B2AE3D27D4EB4Full;
}

std::uint64_t hashRow(const std::uint8_t* p, std::size_t bytes, std::uint64_t h) {
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, p + i, 8);
    h = mix(h, v);
  }
  for (; i < bytes; ++i) h = mix(h, p[i]);
  return h;
}

std::uint64_t hashPixels(const cv::Mat& m) {
  std::uint64_t h = mix(static_cast<std::uint64_t>(m.cols), static_cast<std::uint64_t>(m.rows));
  for (int y = 0; y < m.rows; ++y) h = hashRow(m.ptr(y), static_cast<std::size_t>(m.cols) * m.elemSize(), h);
  return h;
}

// --- What was read before -----------------------------------------------------------------------

// The reading of a box, in the box's own pixels.
struct Reading {
  std::string text;
  float confidence = 0;
  bool line = false;  // whether it counts as a line
  cv::Rect box;       // the line's ink within the box
  std::vector<PageWord> words;
};

class Readings {
 public:
  static Readings& instance() {
    static auto* kept = new Readings;
    return *kept;
  }
  std::optional<Reading> find(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void keep(std::uint64_t key, const Reading& reading) {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.emplace_front(key, reading);
    index_[key] = order_.begin();
    while (order_.size() > kKeptReadings) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  void clear() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
  }

 private:
  std::mutex mutex_;
  std::list<std::pair<std::uint64_t, Reading>> order_;
  std::unordered_map<std::uint64_t, std::list<std::pair<std::uint64_t, Reading>>::iterator> index_;
};

// A page read before: the hash of each of its rows and the boxes found on it.
struct Page {
  int cols = 0, rows = 0, longSide = 0;
  std::vector<std::uint64_t> rowHashes;
  std::vector<cv::Rect> boxes;
};

class Pages {
 public:
  static Pages& instance() {
    static auto* kept = new Pages;
    return *kept;
  }
  std::optional<Page> find(int cols, int rows, int longSide) {
    std::lock_guard lock(mutex_);
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
      if (it->cols == cols && it->rows == rows && it->longSide == longSide) return *it;
    }
    return std::nullopt;
  }
  void keep(Page page) {
    std::lock_guard lock(mutex_);
    std::erase_if(pages_, [&](const Page& p) {
      return p.cols == page.cols && p.rows == page.rows && p.longSide == page.longSide;
    });
    pages_.push_front(std::move(page));
    if (pages_.size() > kKeptPages) pages_.pop_back();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    pages_.clear();
  }

 private:
  std::mutex mutex_;
  std::list<Page> pages_;
};

// --- Finding boxes ------------------------------------------------------------------------------

std::vector<std::uint64_t> rowHashes(const cv::Mat& bgr) {
  std::vector<std::uint64_t> hashes(static_cast<std::size_t>(bgr.rows));
  for (int y = 0; y < bgr.rows; ++y) {
    hashes[static_cast<std::size_t>(y)] = hashRow(bgr.ptr(y), static_cast<std::size_t>(bgr.cols) * bgr.elemSize(), 0);
  }
  return hashes;
}

// The boxes of a page: of a page the same size as one read before, only the rows that changed
// (with the boxes they touch and a margin) are searched again, at the same reduction.
std::vector<cv::Rect> findBoxes(const cv::Mat& bgr, int longSide, Nets& nets, int& searched) {
  DetectorSettings settings;
  settings.longSide = longSide;
  auto hashes = rowHashes(bgr);
  const auto before = Pages::instance().find(bgr.cols, bgr.rows, longSide);
  std::vector<cv::Rect> boxes;
  searched = bgr.rows;
  if (!before) {
    boxes = detectText(bgr, settings, nets);
  } else {
    int first = bgr.rows, last = -1;
    for (int y = 0; y < bgr.rows; ++y) {
      if (hashes[static_cast<std::size_t>(y)] != before->rowHashes[static_cast<std::size_t>(y)]) {
        first = std::min(first, y);
        last = y;
      }
    }
    if (last < 0) {
      searched = 0;
      return before->boxes;
    }
    const double reduce = std::min(1.0, longSide / static_cast<double>(std::max(bgr.cols, bgr.rows)));
    // The changed rows with a margin of 16 detector pixels, grown to the whole of every box they
    // touch; in steps of 32 detector pixels, so that a few nets serve every band.
    const int margin = static_cast<int>(std::ceil(16 / reduce));
    int top = std::max(0, first - margin), bottom = std::min(bgr.rows, last + 1 + margin);
    for (bool grown = true; grown;) {
      grown = false;
      for (const cv::Rect& b : before->boxes) {
        if (b.y < bottom && b.br().y > top && (b.y < top || b.br().y > bottom)) {
          top = std::min(top, b.y);
          bottom = std::max(bottom, b.br().y);
          grown = true;
        }
      }
    }
    const double step = 32 / reduce;
    const int height = std::min(
        bgr.rows, static_cast<int>(std::ceil(std::ceil((bottom - top) / step) * step)));
    top = std::clamp(top, 0, bgr.rows - height);
    bottom = top + height;
    if (height > bgr.rows / 2) {
      boxes = detectText(bgr, settings, nets);
    } else {
      searched = height;
      DetectorSettings band = settings;
      // The band at the page's own reduction: its longer side scaled as the page's is.
      band.longSide = static_cast<int>(std::lround(std::max(bgr.cols, height) * reduce));
      const auto unchanged = [&](const cv::Rect& b) { return b.br().y <= first || b.y > last; };
      // Boxes the band's own edges cut are not taken: their text lies in unchanged rows and keeps
      // its old box.
      std::vector<cv::Rect> found;
      for (cv::Rect b : detectText(bgr.rowRange(top, bottom), band, nets)) {
        b.y += top;
        const bool cut = (b.y <= top && top > 0) || (b.br().y >= bottom && bottom < bgr.rows);
        if (!cut) found.push_back(b);
      }
      const auto overlapping = [](const cv::Rect& a, const cv::Rect& b) {
        return (a & b).area() * 3 > std::min(a.area(), b.area());
      };
      for (const cv::Rect& old : before->boxes) {
        if (unchanged(old) && std::none_of(found.begin(), found.end(), [&](const cv::Rect& b) {
              return overlapping(old, b);
            })) {
          boxes.push_back(old);
        }
      }
      for (cv::Rect b : found) {
        // A box found again over unchanged rows keeps its old bounds (and so its reading).
        for (const cv::Rect& old : before->boxes) {
          if (unchanged(old) && (old & b).area() * 10 >= (old | b).area() * 7) {
            b = old;
            break;
          }
        }
        boxes.push_back(b);
      }
    }
  }
  Pages::instance().keep(Page{bgr.cols, bgr.rows, longSide, std::move(hashes), boxes});
  return boxes;
}

// --- Reading boxes ------------------------------------------------------------------------------

std::size_t characterCount(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) firstCodePoint(text, at);
  return n;
}

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// Where a box's ink is: pixels apart from the ground (the tone its border shows most). Columns of
// ink form segments (letters and words: gaps under a sixth of the ink's height closed) and
// clusters (gaps up to half the ink's height closed: an icon stands further apart).
struct Ink {
  cv::Mat mask;
  std::uint8_t ground = 255;
  std::vector<bool> columns;  // whether each column holds ink
  int top = 0, bottom = 0;    // rows of ink, bottom exclusive
  std::vector<std::pair<int, int>> segments, clusters;  // column ranges, end exclusive
  int height() const { return bottom - top; }
};

std::vector<std::pair<int, int>> inkRuns(const std::vector<bool>& ink, int closing) {
  std::vector<std::pair<int, int>> runs;
  const int n = static_cast<int>(ink.size());
  for (int x = 0; x < n;) {
    if (!ink[static_cast<std::size_t>(x)]) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < n && ink[static_cast<std::size_t>(end)]) ++end;
    if (!runs.empty() && x - runs.back().second <= closing) {
      runs.back().second = end;
    } else {
      runs.emplace_back(x, end);
    }
    x = end;
  }
  return runs;
}

Ink inkOf(const cv::Mat& bgr) {
  Ink ink;
  cv::Mat gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  std::vector<std::uint8_t> border;
  for (int x = 0; x < gray.cols; ++x) {
    border.push_back(gray.at<std::uint8_t>(0, x));
    border.push_back(gray.at<std::uint8_t>(gray.rows - 1, x));
  }
  for (int y = 0; y < gray.rows; ++y) {
    border.push_back(gray.at<std::uint8_t>(y, 0));
    border.push_back(gray.at<std::uint8_t>(y, gray.cols - 1));
  }
  const auto middle = border.begin() + static_cast<std::ptrdiff_t>(border.size() / 2);
  std::nth_element(border.begin(), middle, border.end());
  ink.ground = *middle;
  cv::Mat difference;
  cv::absdiff(gray, cv::Scalar(ink.ground), difference);
  ink.mask = difference > 48;
  std::vector<bool>& columns = ink.columns;
  columns.assign(static_cast<std::size_t>(gray.cols), false);
  ink.top = gray.rows;
  for (int y = 0; y < gray.rows; ++y) {
    const std::uint8_t* row = ink.mask.ptr(y);
    bool any = false;
    for (int x = 0; x < gray.cols; ++x) {
      if (row[x] != 0) {
        columns[static_cast<std::size_t>(x)] = true;
        any = true;
      }
    }
    if (any) {
      ink.top = std::min(ink.top, y);
      ink.bottom = y + 1;
    }
  }
  if (ink.bottom <= ink.top) {
    ink.top = 0;
    ink.bottom = gray.rows;
    return ink;
  }
  ink.segments = inkRuns(columns, std::max(1, ink.height() / 6));
  // Clusters part where a gap is wider than half the ink's height and, on a line of several words,
  // than one and a half times the usual gap between them.
  std::vector<int> gaps;
  for (std::size_t i = 1; i < ink.segments.size(); ++i) {
    gaps.push_back(ink.segments[i].first - ink.segments[i - 1].second);
  }
  int parting = std::max(2, ink.height() / 2);
  if (gaps.size() >= 2) {
    std::vector<int> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    parting = std::max(parting, sorted[sorted.size() / 2] * 3 / 2);
  }
  for (std::size_t i = 0; i < ink.segments.size(); ++i) {
    if (i > 0 && gaps[i - 1] <= parting) {
      ink.clusters.back().second = ink.segments[i].second;
    } else {
      ink.clusters.push_back(ink.segments[i]);
    }
  }
  return ink;
}

// The rows of ink within a range of columns (the box's own when none is there).
std::pair<int, int> inkRows(const Ink& ink, int left, int right) {
  int top = ink.mask.rows, bottom = 0;
  for (int y = 0; y < ink.mask.rows; ++y) {
    const std::uint8_t* row = ink.mask.ptr(y);
    if (std::any_of(row + left, row + right, [](std::uint8_t v) { return v != 0; })) {
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  return bottom > top ? std::pair{top, bottom} : std::pair{ink.top, ink.bottom};
}

// Whether a cluster of ink is no wider than an icon: at most half again as wide as the ink is high.
bool iconWide(const std::pair<int, int>& cluster, const Ink& ink) {
  return (cluster.second - cluster.first) * 2 <= ink.height() * 3;
}

std::pair<int, int> inkRows(const Ink& ink, int left, int right);

// Whether a cluster of ink could be `count` letters: no letter is much wider than it is high
// (an icon read as "O" is a key lying on its side).
bool letterShaped(const std::pair<int, int>& cluster, std::size_t count, const Ink& ink) {
  const auto [top, bottom] = inkRows(ink, cluster.first, cluster.second);
  return (cluster.second - cluster.first) * 10 <=
         (bottom - top) * 14 * static_cast<int>(std::max<std::size_t>(count, 1));
}

// Icons beside text: a word of one or two characters (neither a number nor Chinese) at either end
// of a line that lies in a cluster of ink of its own, no wider than an icon, and is no letters at
// all, or letters read with less than near certainty or from ink no letters are shaped like, is
// an icon read as letters
// ("Q Search", "87% >") and no part of the line.
// The line's box becomes the ink of what is kept, each word's box its own ink.
void fitToInk(Reading& reading, const Ink& ink, cv::Size size) {
  const auto middle = [](const PageWord& w) { return w.box.x + w.box.width / 2; };
  const auto alone = [&](const PageWord& w, const std::pair<int, int>& cluster) {
    if (characterCount(w.text) > 2 || allDigits(w.text) || cjkCharacter(w.text)) return false;
    // Short words stand apart too ("Log in" in bold): letters read with near certainty are kept.
    const bool letters = std::any_of(w.text.begin(), w.text.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
    const int slack = ink.height() / 2;
    if (ink.clusters.size() < 2 || !iconWide(cluster, ink) || middle(w) < cluster.first - slack ||
        middle(w) >= cluster.second + slack) {
      return false;
    }
    return !letters || w.confidence < 0.95f || !letterShaped(cluster, characterCount(w.text), ink);
  };
  bool trimmed = false;
  std::size_t first = 0, last = ink.clusters.size();
  while (reading.words.size() > 1 && first + 1 < last && alone(reading.words.front(), ink.clusters[first])) {
    reading.words.erase(reading.words.begin());
    ++first;
    trimmed = true;
  }
  while (reading.words.size() > 1 && first + 1 < last && alone(reading.words.back(), ink.clusters[last - 1])) {
    reading.words.pop_back();
    --last;
    trimmed = true;
  }
  if (trimmed) {
    // The text and confidence again from the words kept: apart by a space unless both are Chinese.
    float total = 0;
    for (const auto& w : reading.words) total += w.confidence;
    reading.confidence = total / static_cast<float>(reading.words.size());
    std::string text;
    for (std::size_t i = 0; i < reading.words.size(); ++i) {
      if (i > 0 && !(cjkCharacter(reading.words[i - 1].text) && cjkCharacter(reading.words[i].text))) {
        text += ' ';
      }
      text += reading.words[i].text;
    }
    reading.text = text;
  }
  // The line: the ink of the clusters kept.
  int left = 0, right = size.width;
  if (first < last) {
    left = ink.clusters[first].first;
    right = ink.clusters[last - 1].second;
  }
  const auto [top, bottom] = inkRows(ink, left, right);
  reading.box = cv::Rect(left, top, right - left, bottom - top);
  // Each word: its ink between the blank columns that part it from its neighbours (the widest
  // blank run between the middles of the two words as read; the recognizer places characters only
  // roughly).
  std::vector<int> cuts{left};
  for (std::size_t i = 1; i < reading.words.size(); ++i) {
    const int a = std::clamp(middle(reading.words[i - 1]), left, right);
    const int b = std::clamp(middle(reading.words[i]), a, right);
    int bestFrom = (a + b) / 2, bestLength = 0;
    for (int x = a; x < b;) {
      if (ink.columns[static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < b && !ink.columns[static_cast<std::size_t>(end)]) ++end;
      if (end - x > bestLength) {
        bestFrom = x;
        bestLength = end - x;
      }
      x = end;
    }
    cuts.push_back(bestFrom + bestLength / 2);
  }
  cuts.push_back(right);
  for (std::size_t i = 0; i < reading.words.size(); ++i) {
    int wl = cuts[i], wr = cuts[i + 1];
    while (wl < wr && !ink.columns[static_cast<std::size_t>(wl)]) ++wl;
    while (wr > wl && !ink.columns[static_cast<std::size_t>(wr - 1)]) --wr;
    if (wr <= wl) {
      wl = cuts[i];
      wr = std::max(cuts[i + 1], wl + 1);
    }
    reading.words[i].box = cv::Rect(wl, top, wr - wl, bottom - top);
  }
}

// Whether the words read cover every cluster of ink wider than a third of the ink's height
// (Tesseract at times leaves a word out altogether, or an icon that may hide one).
bool coversInk(const Reading& reading, const Ink& ink) {
  for (std::size_t i = 0; i < ink.clusters.size(); ++i) {
    const auto [a, b] = ink.clusters[i];
    if ((b - a) * 3 < ink.height()) continue;
    const bool covered = std::any_of(reading.words.begin(), reading.words.end(), [&](const PageWord& w) {
      return w.box.x < b && w.box.x + w.box.width > a;
    });
    if (!covered) return false;
  }
  return true;
}

// Whether a reading is a line: some word character, confident enough; a reading of one or two
// characters (what an icon alone reads as) only when read with near certainty and, unless a
// number or Chinese, from ink shaped like that many letters.
bool isLine(const Reading& reading, const Ink& ink, float least) {
  if (reading.text.empty() || !hasWordCharacter(reading.text) || reading.confidence < least) {
    return false;
  }
  if (characterCount(reading.text) > 2) return true;
  if (reading.confidence < 0.9f) return false;
  return allDigits(reading.text) || cjkCharacter(reading.text) || ink.clusters.size() != 1 ||
         letterShaped(ink.clusters.front(), characterCount(reading.text), ink);
}

Reading fromNeural(const ReadLine& read, const Ink& ink, cv::Size size) {
  Reading reading;
  reading.text = read.text;
  reading.confidence = read.confidence;
  std::vector<std::string> chars;
  for (const auto& c : read.characters) chars.push_back(c.text);
  // Words part where the ink does too (an icon read as a letter run into a word: "87%>").
  const auto clusterOf = [&](const ReadCharacter& c) {
    const int middle = (c.left + c.right) / 2;
    for (std::size_t k = 0; k < ink.clusters.size(); ++k) {
      if (middle < ink.clusters[k].second) return k;
    }
    return ink.clusters.size();
  };
  std::vector<bool> parted(chars.size(), false);
  for (std::size_t i = 1; i < chars.size(); ++i) {
    parted[i] = clusterOf(read.characters[i]) != clusterOf(read.characters[i - 1]);
  }
  for (const auto& [from, to] : wordRuns(chars, parted)) {
    PageWord word;
    float total = 0;
    for (std::size_t i = from; i < to; ++i) {
      word.text += read.characters[i].text;
      total += read.characters[i].confidence;
    }
    word.confidence = total / static_cast<float>(to - from);
    const int left = std::clamp(read.characters[from].left, 0, size.width - 1);
    const int right = std::clamp(read.characters[to - 1].right, left + 1, size.width);
    word.box = cv::Rect(left, 0, right - left, size.height);
    reading.words.push_back(std::move(word));
  }
  fitToInk(reading, ink, size);
  reading.line = isLine(reading, ink, kNeuralLeast);
  return reading;
}

// A box as Tesseract reads it best: gray, dark text on light ground, a fixed height.
cv::Mat forTesseract(const cv::Mat& bgr, const Ink& ink, int height, double& scale) {
  cv::Mat gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  if (ink.ground < 128) gray = 255 - gray;
  scale = static_cast<double>(height) / gray.rows;
  cv::Mat out;
  cv::resize(gray, out, {}, scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
  return out;
}

std::optional<Reading> fromTesseract(const cv::Mat& bgr, const Ink& ink,
                                     const PageOptions& options,
                                     const std::vector<std::string>& languages, int height) {
  double scale = 1;
  const cv::Mat gray = forTesseract(bgr, ink, height, scale);
  const auto read = platform::TextRecognizer::readLine(gray.data, gray.cols, gray.rows, gray.step,
                                                       languages, options.languageCorrection);
  if (!read) return std::nullopt;
  Reading reading;
  reading.text = read->text;
  reading.confidence = read->confidence;
  for (const auto& w : read->words) {
    const int left = std::clamp(static_cast<int>(w.left / scale), 0, bgr.cols - 1);
    const int right = std::clamp(static_cast<int>(std::ceil(w.right / scale)), left + 1, bgr.cols);
    const int top = std::clamp(static_cast<int>(w.top / scale), 0, bgr.rows - 1);
    const int bottom = std::clamp(static_cast<int>(std::ceil(w.bottom / scale)), top + 1, bgr.rows);
    reading.words.push_back({w.text, w.confidence, cv::Rect(left, top, right - left, bottom - top)});
  }
  fitToInk(reading, ink, bgr.size());
  reading.line = isLine(reading, ink, kTesseractLeast);
  return reading;
}

// How a box is read: by Tesseract alone (languages the neural recognizer does not know), or by
// Tesseract's Latin engine first and the neural recognizer where Tesseract is unsure.
enum class Way { tesseract, tesseractThenNeural };

Way wayOf(const PageOptions& options) {
  return neuralReads(options.languages) ? Way::tesseractThenNeural : Way::tesseract;
}

std::optional<Reading> readBox(const cv::Mat& box, Way way, const PageOptions& options,
                               const Level& level, Nets& nets) {
  const Ink ink = inkOf(box);
  if (way == Way::tesseract) {
    return fromTesseract(box, ink, options, options.languages, level.boxHeight);
  }
  std::vector<std::string> latin;
  for (const auto& code : options.languages) {
    if (!asksChinese({code})) latin.push_back(code);
  }
  if (latin.empty()) latin.push_back("en");
  auto reading = fromTesseract(box, ink, options, latin, level.boxHeight);
  if (!reading) return reading;
  // A reading of a character or two is what an icon alone reads as: it stands only when both
  // recognizers read the same.
  const bool shortReading =
      characterCount(reading->text) <= 2 && !cjkCharacter(reading->text) && reading->line;
  if (!shortReading && reading->confidence >= level.sure && coversInk(*reading, ink)) {
    return reading;
  }
  Reading neural = fromNeural(readLine(box, nets), ink, box.size());
  if (shortReading && neural.text != reading->text) neural.line = false;
  // Chinese read where none is asked for is an icon or a texture.
  if (!asksChinese(options.languages) &&
      std::any_of(neural.words.begin(), neural.words.end(),
                  [](const PageWord& w) { return cjkCharacter(w.text); })) {
    neural.line = false;
  }
  return neural;
}

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace

bool hasWordCharacter(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    if (isWordCharacter(firstCodePoint(text, at))) return true;
  }
  return false;
}

std::vector<std::pair<std::size_t, std::size_t>> wordRuns(const std::vector<std::string>& chars,
                                                          const std::vector<bool>& parted) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t start = 0;
  const auto close = [&](std::size_t end) {
    if (end > start) runs.emplace_back(start, end);
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == " ") {
      close(i);
      start = i + 1;
      continue;
    }
    if (i < parted.size() && parted[i]) {
      close(i);
      start = i;
    }
    if (cjkCharacter(chars[i])) {
      close(i);
      runs.emplace_back(i, i + 1);
      start = i + 1;
    }
  }
  close(chars.size());
  return runs;
}

void PageReader::forget() {
  Readings::instance().clear();
  Pages::instance().clear();
}

std::optional<std::vector<PageLine>> PageReader::read(
    const cv::Mat& bgr, const PageOptions& options,
    const std::shared_ptr<const TextModels>& models, PageStats* stats) {
  if (bgr.empty() || !models) return std::nullopt;
  PageStats done;
  const Way way = wayOf(options);
  const Level& level = options.fast ? kFast : kAccurate;
  std::vector<cv::Rect> boxes;
  {
    NetLease nets(models, NetPool::Use::finding);
    boxes = findBoxes(bgr, level.longSide, *nets, done.rowsSearched);
  }
  // Readings by the pixels of each box and the way it is read.
  std::vector<std::optional<Reading>> readings(boxes.size());
  std::vector<std::uint64_t> keys(boxes.size());
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    keys[i] = mix(hashPixels(bgr(boxes[i])), static_cast<std::uint64_t>(way) * 2 + (options.fast ? 1 : 2));
    for (const auto& code : options.languages) {
      keys[i] = hashRow(reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), keys[i]);
    }
    readings[i] = Readings::instance().find(keys[i]);
    if (!readings[i]) unread.push_back(i);
  }
  // The widest boxes first, so that the threads finish together.
  std::sort(unread.begin(), unread.end(),
            [&](std::size_t a, std::size_t b) { return boxes[a].width > boxes[b].width; });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto worker = [&] {
    NetLease nets(models, NetPool::Use::reading);
    for (std::size_t k = next++; k < unread.size(); k = next++) {
      const std::size_t i = unread[k];
      try {
        readings[i] = readBox(bgr(boxes[i]), way, options, level, *nets);
      } catch (const cv::Exception&) {
        readings[i].reset();
      }
      if (!readings[i]) {
        failed = true;
        continue;
      }
      Readings::instance().keep(keys[i], *readings[i]);
    }
  };
  const int workers = std::clamp(options.workers > 0 ? options.workers : cores(), 1, 8);
  if (!unread.empty()) {
    std::vector<std::jthread> helpers;
    const std::size_t side = std::min<std::size_t>(unread.size(), static_cast<std::size_t>(workers));
    for (std::size_t i = 1; i < side; ++i) helpers.emplace_back(worker);
    worker();
  }
  if (failed) return std::nullopt;
  done.boxes = boxes.size();
  done.read = unread.size();
  if (stats) *stats = done;

  std::vector<PageLine> lines;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Reading& r = *readings[i];
    if (!r.line) continue;
    PageLine line{r.text, r.confidence, r.box + boxes[i].tl(), {}};
    for (PageWord word : r.words) {
      word.box.x += boxes[i].x;
      word.box.y += boxes[i].y;
      line.words.push_back(std::move(word));
    }
    lines.push_back(std::move(line));
  }
  std::vector<cv::Rect> placed;
  for (const auto& line : lines) placed.push_back(line.box);
  std::vector<PageLine> ordered;
  for (const std::size_t i : platform::internal::readingOrder(placed)) {
    ordered.push_back(std::move(lines[i]));
  }
  return ordered;
}

}  // namespace vistrel::ocr
