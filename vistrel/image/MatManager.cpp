#include "vistrel/image/MatManager.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include "vistrel/image/Color.h"
#include "vistrel/image/ImageManager.h"
#include "vistrel/image/ImageUtils.h"
#include "vistrel/native/FindColorMatBridge.h"
#include "vistrel/native/MatEngine.h"
#include "vistrel/platform/Console.h"

namespace vistrel::image {

namespace {

// Closes the handles of emptied stores once their delay has passed, on one worker thread for
// the whole process. The matrices waiting are bounded: beyond kMaxWaitingBytes (or
// kMaxWaitingHandles) the oldest are closed at once.
class DelayedClose {
 public:
  static constexpr std::size_t kMaxWaitingBytes = std::size_t{1} << 30;
  static constexpr std::size_t kMaxWaitingHandles = 4096;

  static DelayedClose& shared() {
    static DelayedClose* worker = new DelayedClose();  // lives to the end of the process
    return *worker;
  }

  void add(std::shared_ptr<MatManager::HandleMap> old, std::chrono::milliseconds delay) {
    Batch batch{std::chrono::steady_clock::now() + delay, {}, 0};
    for (auto& [id, handle] : old->entries()) {
      if (!handle) continue;
      batch.bytes += std::size_t(handle->getWidth()) * std::size_t(handle->getHeight()) *
                     std::size_t(handle->channels());
      batch.handles.push_back(handle);
    }
    old->removeAll();
    std::vector<native::MatHandlePtr> now;
    {
      const std::lock_guard hold(lock_);
      bytes_ += batch.bytes;
      count_ += batch.handles.size();
      waiting_.push_back(std::move(batch));
      while (waiting_.size() > 1 && (bytes_ > kMaxWaitingBytes || count_ > kMaxWaitingHandles)) {
        take(now);
      }
      if (!started_) {
        started_ = true;
        std::thread([this] { run(); }).detach();
      }
    }
    wake_.notify_one();
    for (const auto& h : now) h->close();
  }

 private:
  struct Batch {
    std::chrono::steady_clock::time_point due;
    std::vector<native::MatHandlePtr> handles;
    std::size_t bytes;
  };

  // Moves the oldest batch's handles to `out`; the lock is held.
  void take(std::vector<native::MatHandlePtr>& out) {
    Batch& oldest = waiting_.front();
    bytes_ -= oldest.bytes;
    count_ -= oldest.handles.size();
    out.insert(out.end(), oldest.handles.begin(), oldest.handles.end());
    waiting_.pop_front();
  }

  void run() {
    std::unique_lock hold(lock_);
    while (true) {
      if (waiting_.empty()) {
        wake_.wait(hold);
        continue;
      }
      const auto due = waiting_.front().due;
      if (std::chrono::steady_clock::now() < due) {
        wake_.wait_until(hold, due);
        continue;
      }
      std::vector<native::MatHandlePtr> closing;
      take(closing);
      platform::logOut("START ... delayRecycleAll MAT .... tmp size:  " +
                       std::to_string(closing.size()));
      hold.unlock();
      for (const auto& h : closing) h->close();
      closing.clear();
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Batch> waiting_;
  std::size_t bytes_ = 0, count_ = 0;
  bool started_ = false;
};

}  // namespace

MatManager::MatManager() : matMap_(std::make_shared<HandleMap>()) {}

std::shared_ptr<MatManager::HandleMap> MatManager::map() const {
  const std::lock_guard lock(mapMutex_);
  return matMap_;
}

native::MatHandlePtr MatManager::getMat(const std::string& id) const {
  if (id.empty()) return nullptr;
  const auto entry = map()->get(id);
  if (!entry || !*entry) return nullptr;
  const auto& handle = *entry;
  return handle->getWidth() > 0 && handle->getHeight() > 0 ? handle : nullptr;
}

bool MatManager::contains(const std::string& id) const { return map()->contains(id); }

std::optional<std::int64_t> MatManager::width(const std::string& id) const {
  const auto handle = getMat(id);
  if (!handle) return std::nullopt;
  return handle->getWidth();
}

std::optional<std::int64_t> MatManager::height(const std::string& id) const {
  const auto handle = getMat(id);
  if (!handle) return std::nullopt;
  return handle->getHeight();
}

std::int64_t MatManager::getPixel(const std::string& id, std::int64_t x, std::int64_t y) const {
  const auto handle = getMat(id);
  if (!handle) return -100;
  const std::string hex = handle->getMatColorHex(x, y);
  if (hex.empty()) return -100;
  return Color::hexStr(hex).rgb().value_or(-100);
}

platform::ImagePtr MatManager::matConvert2UIImage(const std::string& id) const {
  const auto handle = getMat(id);
  if (!handle) return nullptr;
  const auto storeId = handle->getNativeAdr();
  return storeId ? native::FindColorMatBridge::matConvertUIImage(*storeId) : nullptr;
}

bool MatManager::recycle(const std::string& id) {
  const auto handle = getMat(id);
  map()->removeValue(id);
  if (!handle) return false;
  handle->close();
  return true;
}

void MatManager::removeAll() {
  platform::logOut("matManager --->>>> removeAll image");
  const std::lock_guard lock(lockDict_);
  std::shared_ptr<HandleMap> old;
  {
    const std::lock_guard swap(mapMutex_);
    if (matMap_->count() == 0) return;
    old = std::exchange(matMap_, std::make_shared<HandleMap>());
  }
  platform::logOut("delayRecycleAll MAT .... tmp size:  " + std::to_string(old->count()));
  DelayedClose::shared().add(std::move(old), recycleDelay_);
}

std::string MatManager::addHandle(native::MatHandlePtr handle) {
  if (!handle) return {};
  std::string id = newImageId() + "-mat";
  map()->set(id, std::move(handle));
  return id;
}

std::string MatManager::addImage(const platform::ImagePtr& image) {
  return addHandle(native::MatEngine::makeMat(image));
}

std::string MatManager::clip(const std::string& id, std::int64_t x, std::int64_t y, std::int64_t w,
                             std::int64_t h) {
  return ImageManager::sharedInstance().matEngine().clipMat(id, x, y, w, h);
}

std::string MatManager::rotateImage(const std::string& id, const std::string& degree) {
  const auto image = matConvert2UIImage(id);
  if (!image || degree.empty()) return {};
  return addImage(ImageUtils::rotated(image, degree));
}

std::string MatManager::binaryzationImageMat(const std::string& id, std::int64_t t) {
  const auto image = matConvert2UIImage(id);
  if (!image) return {};
  return addImage(ImageUtils::twoLevels(image, t));
}

}  // namespace vistrel::image
