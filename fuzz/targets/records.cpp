// Request records and the JSON text helpers: every record type, the loose conversions, and the
// byte-to-dictionary decoder.

#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz/FuzzImages.h"
#include "vistrel/api/Records.h"
#include "vistrel/api/StringUtil.h"
#include "vistrel/image/DataUtils.h"

using vistrel::api::StringUtil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  vistrel::fuzz::quiet();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)StringUtil::jsonDecode<vistrel::api::ImageColorSelector>(text);
  (void)StringUtil::jsonDecode<vistrel::api::FindImageByColorSelector>(text);
  (void)StringUtil::jsonDecode<vistrel::api::FindImageByColorSelectorExtra>(text);
  (void)StringUtil::jsonDecode<vistrel::api::OcrSelector>(text);
  (void)StringUtil::jsonDecode<vistrel::api::OpencvMatchParam>(text);
  (void)StringUtil::getJSONStringDataByInt("x", text);
  (void)StringUtil::textToInt(text);
  if (const auto parsed = StringUtil::parse(text)) {
    (void)StringUtil::convertToJsonString(*parsed);
    for (const char* key : {"x", "imageId", "", "data"}) {
      (void)StringUtil::getJSONStringData(key, *parsed);
      if (parsed->is_object() && parsed->contains(key)) {
        const std::optional<nlohmann::json> member = parsed->at(key);
        (void)StringUtil::anyToString(member);
        (void)StringUtil::anyToInt(member);
      }
    }
  }
  (void)StringUtil::convertJsonToDictAny(text);
  const vistrel::platform::Bytes bytes(data, data + size);
  (void)vistrel::image::DataUtils::toDic(bytes);
  (void)vistrel::image::DataUtils::toString(bytes);
  return 0;
}
