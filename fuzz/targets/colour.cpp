// The colour grammar, point lists and the colour searches that read them, on a small image held
// both as pixels and as a matrix: parts are the colour text, the point list and the numbers.

#include <nlohmann/json.hpp>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/api/AutoApi.h"
#include "vistrel/colour/ColorUtils.h"
#include "vistrel/native/internal/NativeText.h"

using nlohmann::json;

namespace {

// Scripts send JSON texts, which hold valid UTF-8 only.
std::string text(const json& record) {
  return record.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  const auto p = vistrel::fuzz::parts(data, size, 3);
  const std::string& colour = p[0];
  const std::string& points = p[1];
  using vistrel::colour::ColorUtils;
  (void)ColorUtils::parseColor(colour);
  (void)ColorUtils::splitColorParamString(colour);
  (void)ColorUtils::parsePointsStringForFindColor(colour);
  (void)ColorUtils::parsePointsString(points);
  (void)ColorUtils::splitColorForPointString(points);
  try {  // the matrix engine's readers throw on unreadable numbers; their callers catch
    (void)vistrel::native::internal::parseColor(colour);
    (void)vistrel::native::internal::splitColorParamString(colour);
    (void)vistrel::native::internal::parsePointsString(points);
  } catch (const std::exception&) {
  }

  // Numbers from the third part's bytes: threshold, rectangle, limit and order.
  const auto byte = [&](std::size_t i) { return i < p[2].size() ? std::uint8_t(p[2][i]) : 0; };
  const json numbers = {{"threshold", byte(0) / 200.0}, {"x", int(byte(1)) - 4},
                        {"y", int(byte(2)) - 4},        {"w", int(byte(3)) - 4},
                        {"h", int(byte(4)) - 4},        {"limit", int(byte(5)) - 2},
                        {"orz", int(byte(6) % 10)}};
  auto& api = vistrel::api::AutoApi::getInstance();
  const auto& images = vistrel::fuzz::images();
  for (const std::string& id : {images.pixels, images.matrix}) {
    json record = numbers;
    record["imageId"] = id;
    record["firstColor"] = colour;
    (void)api.findColor(text(record));
    (void)api.findNotColor(text(record));
    (void)api.cmpColor(text(record));
    record["colorPoints"] = points;
    (void)api.findMultiColor(text(record));
    (void)api.cmpMultiColor(text(record));
    record["templateId"] = images.pattern;
    (void)api.findImageByColor(text(record));
    record["extra"] = points;
    (void)api.findImageByColor(text(record));
  }
  return 0;
}
