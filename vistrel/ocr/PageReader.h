#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vistrel/ocr/TextModels.h"

namespace vistrel::ocr {

/// A word of a line (each character of Chinese text is one), in the page's pixels.
struct PageWord {
  std::string text;
  float confidence = 0;
  cv::Rect box;
};

/// A line of a page: one box the detector found, as read.
struct PageLine {
  std::string text;
  float confidence = 0;
  cv::Rect box;
  std::vector<PageWord> words;
};

struct PageOptions {
  /// Both levels read each box with Tesseract's Latin engine first and again with the neural
  /// recognizer where Tesseract is unsure (Chinese, icons, text on busy ground). The accurate
  /// level finds boxes on a larger copy, reads them larger and trusts Tesseract less.
  bool fast = true;
  /// Language codes ("zh-Hans", "en-US"). The neural recognizer knows Chinese and Latin text;
  /// other languages are read by Tesseract at both levels.
  std::vector<std::string> languages{"zh-Hans", "en-US"};
  bool languageCorrection = true;
  /// Threads reading boxes side by side: 0 takes one per core.
  int workers = 0;
};

/// What one reading did: boxes found, boxes read (the rest were read before), rows searched for
/// text (all of them unless the page is one read before with some rows changed).
struct PageStats {
  std::size_t boxes = 0;
  std::size_t read = 0;
  int rowsSearched = 0;
};

/// Reads a page through a text detector: every text (and every icon) gets its own box, each box
/// is read on its own, and a box that reads as symbols alone or with low confidence is no line.
/// Boxes seen before (the same pixels) are not read again, and of a page the same size as one
/// read before only the rows that changed are searched for text again.
class PageReader {
 public:
  /// The lines of a BGR page in reading order; absent when recognition cannot run.
  static std::optional<std::vector<PageLine>> read(const cv::Mat& bgr, const PageOptions& options,
                                                   const std::shared_ptr<const TextModels>& models,
                                                   PageStats* stats = nullptr);

  /// Forgets the pages and boxes read (for measuring a first reading).
  static void forget();
};

/// Whether the text holds anything but symbols: a letter, a digit or a CJK character.
bool hasWordCharacter(const std::string& text);

/// Splits a line read character by character into words: runs between spaces (and before each
/// character marked `parted`), each CJK character on its own. Index ranges, end exclusive.
std::vector<std::pair<std::size_t, std::size_t>> wordRuns(const std::vector<std::string>& chars,
                                                          const std::vector<bool>& parted = {});

}  // namespace vistrel::ocr
