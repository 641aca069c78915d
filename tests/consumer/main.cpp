// A C++ user of the installed library: stores a screenshot and finds a colour on it.
#include <cstdio>
#include <string>

#include "vistrel/api/AutoApi.h"
#include "vistrel/platform/PlatformImage.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto& api = vistrel::api::AutoApi::getInstance();
  const std::string id = api.addImage(vistrel::platform::PlatformImage::fromFile(argv[1]));
  const std::string found = api.findColor(R"({"imageId": ")" + id +
                                          R"(", "firstColor": "FF3B30", "limit": 1, "orz": 1})");
  std::printf("%s\n", found.c_str());
  return found == R"([{"x":80,"y":1400,"index":0}])" ? 0 : 1;
}
