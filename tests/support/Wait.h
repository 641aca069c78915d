#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vistrel::test {

/// Waits until `ready` holds, at most `limit` (a generous bound: the condition is what is
/// waited for, never the time).
inline bool waitFor(const std::function<bool()>& ready,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

}  // namespace vistrel::test
