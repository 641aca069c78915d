#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace vistrel::platform::internal {

/// Where text is lighter than its ground (dark themes, coloured bars and buttons): in a
/// neighbourhood a few lines tall, the lightest pixels depart further from the median than the
/// darkest. 255 there, 0 elsewhere.
cv::Mat lightText(const cv::Mat& gray);

/// Prepares a page for recognition, in place: text on dark ground is inverted, every ground
/// (the page with strokes up to `stroke` pixels wide wiped out) brought to white and the contrast
/// doubled, so that all text is dark on white. `gray` is 8-bit, one channel.
void darkTextOnLight(cv::Mat& gray, int stroke);

/// The median height in pixels of the glyph-sized ink components of a page (text on dark ground
/// included); 0 when there are too few to tell.
int medianGlyphHeight(const cv::Mat& gray);

/// Rows at which a page can be cut into `parts` bands of about equal height without cutting a
/// line of text: the middle of the empty stretch (rows of one tone) nearest each ideal cut. Gives
/// fewer cuts where no such stretch lies near; never a cut within `minBand` rows of another or of
/// an edge.
std::vector<int> bandCuts(const cv::Mat& gray, int parts, int minBand);

/// The order in which to read boxes of text: rows from the top (a box belongs to a row when its
/// middle lies within the row's first box), each row from the left. Indices into `boxes`.
std::vector<std::size_t> readingOrder(const std::vector<cv::Rect>& boxes);

/// A line with the pronoun I restored where the recognizer read it as a bar: a "|" standing alone
/// before a lowercase word ("| tried" -> "I tried"), or before an apostrophe ("|'m" -> "I'm").
/// Bars between other words ("Home | About") stay.
std::string pronounI(std::string line);

}  // namespace vistrel::platform::internal
