// Gesture records: decoding the finger lists and converting them to W3C pointer actions at a scale
// taken from the second part, also accumulated in one converter over several inputs.

#include <string>
#include <string_view>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/touch/MultiTouch.h"
#include "vistrel/touch/MultiTouchProcessArray.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  vistrel::fuzz::quiet();
  const auto p = vistrel::fuzz::parts(data, size, 2);
  const auto gesture = vistrel::touch::MultiTouchOrg::decode(p[0]);
  if (!gesture) return 0;
  (void)gesture->toJson();
  const double scales[] = {1.0, 3.0, 0.0, -2.5, 1e300};
  const double scale = scales[p[1].size() % 5];
  vistrel::touch::MultiTouchProcessArray converter;
  (void)converter.parse(*gesture, scale);
  // One converter accumulates over many inputs, started afresh now and then.
  static vistrel::touch::MultiTouchProcessArray accumulated;
  static int runs = 0;
  if (++runs % 64 == 0) accumulated = {};
  (void)accumulated.parse(*gesture, 2.0);
  return 0;
}
