#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vistrel/platform/PlatformImage.h"

namespace vistrel::platform {

/// One word of a line (a character of Chinese text), its box normalised like its line's.
struct TextWord {
  std::string text;
  float confidence = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

/// One recognised line: its best text (if any), a confidence from 0 to 1, and its box normalised
/// to 0..1 with the origin at the bottom left; its words when the recognizer located them.
struct TextObservation {
  std::optional<std::string> text;
  float confidence = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::vector<TextWord> words;
};

/// A single line read by Tesseract: its text, confidence 0..1 and its words' boxes (left, top,
/// right, bottom in the pixels of the line image).
struct LineReading {
  struct Word {
    std::string text;
    float confidence = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  std::string text;
  float confidence = 0;
  std::vector<Word> words;
};

struct RecognizerOptions {
  /// Both levels read a gray copy with every text dark on white, scaled so that its glyphs have
  /// the size Tesseract reads best (high-density screens are reduced). Small text is enlarged up
  /// to 1.5 times by the fast level, up to 3 times by the accurate one.
  bool fast = true;
  /// Language codes as the platform names them ("zh-Hans", "en-US").
  std::vector<std::string> languages{"zh-Hans", "en-US"};
  bool languageCorrection = true;
  /// Engines reading the text blocks of a page side by side (the page is laid out once, as a
  /// whole): 0 takes one per core for pages large enough to gain from it.
  int workers = 0;
};

/// The text recognizer of this platform, over Tesseract. Initialised engines are kept for reuse
/// (per level and language set) and lent to one thread at a time. While a page is read, OpenMP
/// regions of the process run on one thread: Tesseract's own threads, ten per step, only fight
/// over the cores the bands already use.
class TextRecognizer {
 public:
  /// The lines of the image, in reading order; absent when recognition cannot run.
  static std::optional<std::vector<TextObservation>> recognize(const PlatformImage& image,
                                                               const RecognizerOptions& options);
  /// Reads one line of text (a box a text detector found) from 8-bit gray pixels, dark text on a
  /// light ground, glyphs a few tens of pixels high; absent when no engine could be made.
  static std::optional<LineReading> readLine(const std::uint8_t* gray, int width, int height,
                                             std::size_t step,
                                             const std::vector<std::string>& languages,
                                             bool correction);
  /// Tesseract's names for the codes ("chi_sim+eng"), installed ones only; "eng" when none is.
  static std::string tesseractLanguages(const std::vector<std::string>& codes);
  /// Whether the traineddata of a Tesseract language is installed.
  static bool installed(const std::string& language);
};

}  // namespace vistrel::platform
