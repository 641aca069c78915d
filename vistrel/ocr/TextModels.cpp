#include "vistrel/ocr/TextModels.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace vistrel::ocr {
namespace {

// The recognizer's input shape [1, 3, 48, 328] as the prepared file stores it: four dimension
// messages, the width a two-byte varint. A net for another width is read from a copy of the file
// with those two bytes rewritten (every reshape inside takes the time steps as free).
constexpr std::uint8_t kInputShape[] = {0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x03, 0x0a,
                                        0x02, 0x08, 0x30, 0x0a, 0x03, 0x08, 0xc8, 0x02};

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The same net for every caller; nets are not shared between threads, only the bytes they are
// read from.
cv::dnn::Net readNet(const std::vector<std::uint8_t>& bytes) {
  cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(bytes.data()),
                                              bytes.size());
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

// Each reader keeps this many nets of each kind warm.
constexpr std::size_t kKeptDetectors = 4;
constexpr std::size_t kKeptRecognizers = 8;

template <typename Map>
void dropOldest(Map& nets, std::size_t kept) {
  while (nets.size() > kept) {
    auto oldest = std::min_element(nets.begin(), nets.end(), [](const auto& a, const auto& b) {
      return a.second.second < b.second.second;
    });
    nets.erase(oldest);
  }
}

}  // namespace

std::filesystem::path TextModels::folder() {
  if (const char* env = std::getenv("VISTREL_MODELS"); env && *env) return env;
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    cache = "/tmp";
  }
  return cache / "vistrel" / "models" / "text";
}

std::pair<std::shared_ptr<const TextModels>, std::string> TextModels::load(
    const std::filesystem::path& folder) {
  auto models = std::make_shared<TextModels>();
  auto detector = readFile(folder / "det.onnx");
  auto recognizer = readFile(folder / "rec.onnx");
  std::ifstream keys(folder / "keys.txt");
  if (!detector || !recognizer || !keys) {
    return {nullptr, "no text models in " + folder.string() +
                         " (scripts/setup.sh prepares them; VISTREL_MODELS names another folder)"};
  }
  const auto at = std::search(recognizer->begin(), recognizer->end(), std::begin(kInputShape),
                              std::end(kInputShape));
  if (at == recognizer->end() ||
      std::search(at + 1, recognizer->end(), std::begin(kInputShape), std::end(kInputShape)) !=
          recognizer->end()) {
    return {nullptr, "the text recognizer in " + folder.string() +
                         " is not one the set-up script prepared (run scripts/setup.sh again)"};
  }
  models->widthAt_ = static_cast<std::size_t>(at - recognizer->begin()) + sizeof(kInputShape) - 2;
  models->characters_.push_back({});  // the blank
  for (std::string line; std::getline(keys, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    models->characters_.push_back(line);
  }
  models->characters_.push_back(" ");
  models->detector_ = std::move(*detector);
  models->recognizer_ = std::move(*recognizer);
  try {
    // Both read once here, so that a broken file is named now and not at the first screen.
    (void)models->detector();
    cv::dnn::Net net = models->recognizer(64);
    net.setInput(cv::Mat(std::vector<int>{1, 3, 48, 64}, CV_32F, cv::Scalar(0)));
    const cv::Mat out = net.forward();
    if (out.dims != 3 || out.size[2] != static_cast<int>(models->characters_.size())) {
      return {nullptr, "the text recognizer in " + folder.string() + " reads " +
                           std::to_string(out.dims == 3 ? out.size[2] : 0) +
                           " classes, its keys name " +
                           std::to_string(models->characters_.size())};
    }
  } catch (const cv::Exception& e) {
    return {nullptr, "the text models in " + folder.string() + " cannot be read: " + e.err};
  }
  return {models, ""};
}

namespace {
struct Shared {
  std::shared_ptr<const TextModels> models;
  std::string problem;
};
const Shared& sharedModels() {
  static const Shared shared = [] {
    auto [models, problem] = TextModels::load(TextModels::folder());
    return Shared{std::move(models), std::move(problem)};
  }();
  return shared;
}
}  // namespace

std::shared_ptr<const TextModels> TextModels::shared() { return sharedModels().models; }
std::string TextModels::problem() { return sharedModels().problem; }

cv::dnn::Net TextModels::detector() const { return readNet(detector_); }

cv::dnn::Net TextModels::recognizer(int width) const {
  width = std::clamp(width / 8 * 8, 16, kWidest);
  std::vector<std::uint8_t> bytes = recognizer_;
  // A two-byte varint for every width (protocol buffers read a padded varint as its value).
  bytes[widthAt_] = static_cast<std::uint8_t>((width & 0x7f) | 0x80);
  bytes[widthAt_ + 1] = static_cast<std::uint8_t>(width >> 7);
  return readNet(bytes);
}

cv::dnn::Net& Nets::detector(cv::Size size) {
  auto& kept = detectors_[{size.width, size.height}];
  if (kept.first.empty()) kept.first = models_->detector();
  kept.second = ++clock_;
  cv::dnn::Net& net = kept.first;
  dropOldest(detectors_, kKeptDetectors);
  return net;
}

cv::dnn::Net& Nets::recognizer(int width) {
  auto& kept = recognizers_[width];
  if (kept.first.empty()) kept.first = models_->recognizer(width);
  kept.second = ++clock_;
  cv::dnn::Net& net = kept.first;
  dropOldest(recognizers_, kKeptRecognizers);
  return net;
}

NetPool& NetPool::instance() {
  static auto* pool = new NetPool;
  return *pool;
}

std::unique_ptr<Nets> NetPool::take(const std::shared_ptr<const TextModels>& models, Use use) {
  {
    std::lock_guard lock(mutex_);
    auto& idle = use == Use::reading ? reading_ : finding_;
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if (&(*it)->models() == models.get()) {
        auto nets = std::move(*it);
        idle.erase(it);
        return nets;
      }
    }
  }
  return std::make_unique<Nets>(models);
}

void NetPool::give(std::unique_ptr<Nets> nets, Use use) {
  if (!nets) return;
  std::lock_guard lock(mutex_);
  auto& idle = use == Use::reading ? reading_ : finding_;
  idle.push_back(std::move(nets));
  // Readers: more than one per core are never busy at once; finders: one set is kept.
  const std::size_t kept =
      use == Use::reading ? std::max(1u, std::thread::hardware_concurrency()) : 1;
  while (idle.size() > kept) idle.erase(idle.begin());
}

}  // namespace vistrel::ocr
