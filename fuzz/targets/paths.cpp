// Path operations on texts: join, split, base, extension, folder, format. Parts are path texts.

#include <map>

#include "fuzz/FuzzImages.h"
#include "fuzz/FuzzInput.h"
#include "vistrel/files/Path.h"

using vistrel::files::Path;
using vistrel::files::PathElements;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return -1;
  vistrel::fuzz::quiet();
  const auto p = vistrel::fuzz::parts(data, size, 3);
  (void)Path::join({p[0], p[1], p[2]});
  (void)Path::split(p[0]);
  (void)Path::basename(p[0], p[1]);
  (void)Path::basename(p[0]);
  (void)Path::extname(p[0]);
  (void)Path::dirname(p[0]);
  (void)Path::isAbsolute(p[0]);
  (void)Path::format(
      {{PathElements::dir, p[0]}, {PathElements::base, p[1]}, {PathElements::ext, p[2]}});
  (void)Path::format({{PathElements::base, p[1]}, {PathElements::ext, std::nullopt}});
  return 0;
}
