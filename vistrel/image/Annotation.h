#pragma once

#include <string>

#include "vistrel/platform/PlatformImage.h"

namespace vistrel::image {

/// Draws what a result found onto a copy of its image: crosshairs at points (colour searches,
/// template points), boxes at rectangles (picture searches, text lines with their text, element
/// bounds with their names), each with a small label. Lines are drawn with a dark edge and labels
/// on a dark plate, so they read on light and dark screens alike. `scale` multiplies element
/// bounds (points of a page source) into image pixels. Null when the result holds no place or the
/// image has no pixels.
platform::ImagePtr annotate(const platform::ImagePtr& image, const std::string& resultText,
                            double scale = 1.0);

/// How many places a result text holds (0 for none, or a text that is not a result with places).
int placesIn(const std::string& resultText);

}  // namespace vistrel::image
