// Whole request lines through the host's request handling, as `vistrel serve` reads them. Only
// operations without lasting effects outside the process take part (no files written or read by
// name, no network, no devices, no images added): the others are skipped. "@img", "@mat" and
// "@tpl" in a line stand for the small images every target shares; element-tree operations all
// use one thread id, so that the store stays small.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "cli/Host.h"
#include "fuzz/FuzzImages.h"

namespace {

// clang-format off
// Element-tree operations (their first argument, the thread id, is replaced).
const std::set<std::string, std::less<>> kTreeOps = {
    "setDocument", "getNodeInfo", "getOneNodeInfo", "getNodeInfoForNode", "getOneNodeInfoForNode",
    "getNodeInfoParent", "getNodeInfoAllChildren", "getNodeInfoChild",
    "getPreviousSiblingNodeInfo", "getNextSiblingNodeInfo", "getSiblingNodeInfo", "hasDocument",
    "isCacheDocument", "setCacheDocument"};

// The other operations that take part.
const std::set<std::string, std::less<>> kOtherOps = {
    "findColor", "findMultiColor", "findNotColor", "cmpColor", "cmpMultiColor", "findImageByColor",
    "findImageByColorEx", "findImage", "matchTemplate", "pixel", "pixelRGB", "getWidth",
    "getHeight", "base64", "isRecycled", "XpathSelect.xpath", "NodeManager.testXpath",
    "NodeManager.parseNid", "Path.join", "Path.split", "Path.basename", "Path.extname",
    "Path.dirname", "Path.isAbsolute", "Path.isRelative", "Path.format", "DataUtils.toDic",
    "DataUtils.toString", "DataUtils.md5_22", "DataUtils.appendString",
    "MultiTouchProcessArray.new", "MultiTouchProcessArray.parse",
    "MultiTouchProcessArray.addMultiTouchProcess", "MultiTouchProcessArray.toAction",
    "MultiTouchProcessArray.close", "HttpUtil.matchMimeType2", "HttpUtil.mimeType2",
    "HttpUtil.mimeType2Url", "Const.isSystemKey", "Const.member"};
// clang-format on

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  const auto& images = vistrel::fuzz::images();
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.find("\"file\"") != std::string::npos || line.find("annotate") != std::string::npos) {
    return -1;
  }
  auto request = nlohmann::json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return -1;
  const auto op = request.find("op");
  if (op == request.end() || !op->is_string()) return -1;
  const std::string name = op->get<std::string>();
  const bool tree = kTreeOps.contains(name);
  if (!tree && !kOtherOps.contains(name)) return -1;
  if (tree) {
    auto args = request.find("args");
    if (args != request.end() && args->is_array() && !args->empty() && (*args)[0].is_string()) {
      (*args)[0] = "fuzz";
    }
  }
  line = request.dump();
  replaceAll(line, "@img", images.pixels);
  replaceAll(line, "@mat", images.matrix);
  replaceAll(line, "@tpl", images.pattern);
  static auto* host = new vistrel::cli::Host;
  if (host->openHandles() > 64) {
    delete host;
    host = new vistrel::cli::Host;
  }
  (void)host->handle(line);
  return 0;
}
