#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "vistrel/ocr/TextModels.h"

namespace vistrel::ocr {

/// One character read on a line: its text and where it lies along the line (pixels of the box
/// read, from its left edge).
struct ReadCharacter {
  std::string text;
  float confidence = 0;
  int left = 0;
  int right = 0;
};

/// A line as the recognizer read it.
struct ReadLine {
  std::string text;
  /// The mean confidence of its characters (0 without any).
  float confidence = 0;
  std::vector<ReadCharacter> characters;
};

/// The width (a multiple of 8) a box of `size` is read at: 48 pixels high, its aspect kept, up to
/// the widest the recognizer reads.
int lineWidth(cv::Size size);

/// The recognizer's input for a BGR box at `width` (the box fills what its aspect needs, the rest
/// is blank), and how many of those pixels the box itself fills.
cv::Mat lineInput(const cv::Mat& bgr, int width, int& filled);

/// Reads the recognizer's output ([1, T, classes] of probabilities) back to characters: the most
/// likely class per step, repeats and blanks dropped. `scale` converts input pixels to the box's.
ReadLine decodeLine(const cv::Mat& output, const std::vector<std::string>& characters,
                    double scale);

/// Reads one BGR box of text on the caller's thread with its nets.
ReadLine readLine(const cv::Mat& bgr, Nets& nets);

}  // namespace vistrel::ocr
