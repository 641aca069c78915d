#pragma once

// What the targets share: the library's notice lines silenced, and small images made once and
// kept in the registry (a 24 x 16 picture of a few colours as pixels and as a matrix, and a 4 x 4
// piece of it as a template).

#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/api/AutoApi.h"
#include "vistrel/platform/Console.h"
#include "vistrel/platform/PlatformImage.h"

namespace vistrel::fuzz {

inline void quiet() {
  static const bool done = [] {
    platform::setOutSink([](std::string_view) {});
    platform::setErrSink([](std::string_view) {});
    return true;
  }();
  (void)done;
}

struct Images {
  std::string pixels;
  std::string matrix;
  std::string pattern;
};

inline std::uint32_t sampleColour(int x, int y) {
  static const std::uint32_t palette[] = {0xFF2020F0, 0xFF40C020, 0xFFFFFFFF,
                                          0xFF000000, 0xFFF0C020, 0xFF808080};
  return palette[(x / 3 + y / 2 * 3 + (x * y) % 2) % 6];
}

inline platform::ImagePtr sampleImage(int x0, int y0, int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = sampleColour(x0 + x, y0 + y);
      for (int c = 0; c < 4; ++c) {
        rgba[static_cast<std::size_t>((y * width + x) * 4 + c)] =
            static_cast<std::uint8_t>(v >> (8 * c));
      }
    }
  }
  return platform::PlatformImage::fromRgba(width, height, std::move(rgba), 1.0,
                                           platform::Orientation::up);
}

inline const Images& images() {
  static const Images made = [] {
    quiet();
    auto& api = api::AutoApi::getInstance();
    Images m;
    m.pixels = api.addImage(sampleImage(0, 0, 24, 16));
    m.pattern = api.addImage(sampleImage(6, 4, 4, 4));
    api.useOpencvMat(R"({"use": 1})");
    m.matrix = api.addImage(sampleImage(0, 0, 24, 16));
    api.useOpencvMat(R"({"use": 0})");
    return m;
  }();
  return made;
}

}  // namespace vistrel::fuzz
