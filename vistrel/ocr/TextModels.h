#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/dnn.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vistrel::ocr {

/// The text models, as the set-up script prepares them into one folder: `det.onnx` (a DB text
/// detector: an image in, a map of text probability out), `rec.onnx` (a CTC line recognizer: a
/// line 48 pixels high in, one distribution over `keys.txt` plus blank and space per 8 pixels of
/// width out) and `keys.txt` (one character a line).
class TextModels {
 public:
  static constexpr int kWidest = 4096;

  /// $VISTREL_MODELS when set, otherwise $XDG_CACHE_HOME/vistrel/models/text, otherwise
  /// ~/.cache/vistrel/models/text.
  static std::filesystem::path folder();

  /// The models of `folder()`, read once; null when they are missing or unusable (`problem()`
  /// says why).
  static std::shared_ptr<const TextModels> shared();
  static std::string problem();

  /// Reads the models of a folder; null and the reason when they are missing or unusable.
  static std::pair<std::shared_ptr<const TextModels>, std::string> load(
      const std::filesystem::path& folder);

  /// The recognizer's characters by output index (0 is the blank, the last the space).
  const std::vector<std::string>& characters() const { return characters_; }

  /// A new detector net (one per input size: a net is not re-run at another size).
  cv::dnn::Net detector() const;
  /// A new recognizer net for lines `width` pixels wide (a multiple of 8, 16..kWidest).
  cv::dnn::Net recognizer(int width) const;

 private:
  std::vector<std::uint8_t> detector_;
  std::vector<std::uint8_t> recognizer_;
  std::size_t widthAt_ = 0;  // where the recognizer's input width is stored
  std::vector<std::string> characters_;
};

/// Nets of one reader (one thread at a time): detectors by input size and recognizers by width,
/// made on first use and kept warm, the least recently used dropped beyond a few of each.
class Nets {
 public:
  explicit Nets(std::shared_ptr<const TextModels> models) : models_(std::move(models)) {}

  cv::dnn::Net& detector(cv::Size size);
  cv::dnn::Net& recognizer(int width);
  const TextModels& models() const { return *models_; }

 private:
  std::shared_ptr<const TextModels> models_;
  std::map<std::pair<int, int>, std::pair<cv::dnn::Net, std::uint64_t>> detectors_;
  std::map<int, std::pair<cv::dnn::Net, std::uint64_t>> recognizers_;
  std::uint64_t clock_ = 0;
};

/// Nets lent to one thread at a time and taken back warm: readers' (recognizers) and finders'
/// (detectors: large, so that one set is kept however many threads found boxes at once).
class NetPool {
 public:
  enum class Use { reading, finding };
  static NetPool& instance();

  /// Nets over `models` (a pool keeps the nets of the models it was first given).
  std::unique_ptr<Nets> take(const std::shared_ptr<const TextModels>& models, Use use);
  void give(std::unique_ptr<Nets> nets, Use use);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Nets>> reading_, finding_;
};

/// A pool's nets for the time of one task.
class NetLease {
 public:
  NetLease(const std::shared_ptr<const TextModels>& models, NetPool::Use use)
      : use_(use), nets_(NetPool::instance().take(models, use)) {}
  ~NetLease() { NetPool::instance().give(std::move(nets_), use_); }
  NetLease(const NetLease&) = delete;
  NetLease& operator=(const NetLease&) = delete;
  Nets& operator*() const { return *nets_; }
  Nets* operator->() const { return nets_.get(); }

 private:
  NetPool::Use use_;
  std::unique_ptr<Nets> nets_;
};

}  // namespace vistrel::ocr
