// What the HTTP client builds from script values before anything is sent: the multipart body,
// the query of a GET, cookies, time limits and MIME types. Parts: a JSON value for the fields,
// the URL, the boundary and a timeout text.

#include <nlohmann/json.hpp>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/http/HttpUtil.h"
#include "vistrel/platform/HttpTransport.h"

using nlohmann::json;
using vistrel::http::HttpUtil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  vistrel::fuzz::quiet();
  const auto p = vistrel::fuzz::parts(data, size, 4);
  const json fields = json::parse(p[0], nullptr, false);
  const std::optional<json> table =
      fields.is_discarded() ? std::nullopt : std::optional<json>(fields);
  // Files are left out: the encoder would read them from disk.
  (void)HttpUtil::encoderFormData(p[2], table, std::nullopt);
  (void)HttpUtil::newGetUrl(p[1], table);
  (void)HttpUtil::cookieString(table);
  (void)HttpUtil::timeoutOf(p[3]);
  (void)HttpUtil::mimeType2(p[1]);
  (void)HttpUtil::mimeType2OfUrl(p[1]);
  (void)HttpUtil::matchMimeType2(p[3]);
  (void)vistrel::platform::UrlQuery::encodeQueryAllowed(p[1]);
  (void)vistrel::platform::UrlQuery::valid(p[1]);
  (void)vistrel::platform::UrlQuery::path(p[1]);
  return 0;
}
