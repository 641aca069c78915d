#pragma once

#include <functional>

namespace vistrel::platform {

/// Work that an operation starts and answers before it ends (album saves and deletions, URL
/// opening). Each task runs on its own thread; an exception or an allocation failure inside it
/// becomes one line on standard error. No task is lost at exit: `waitAll` waits for every task
/// still running, and runs by itself when the process exits normally.
class BackgroundTasks {
 public:
  static void start(std::function<void()> work);
  /// Returns once no task is running.
  static void waitAll();
};

}  // namespace vistrel::platform
