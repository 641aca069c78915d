#include "vistrel/platform/BackgroundTasks.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "vistrel/platform/Console.h"

namespace vistrel::platform {
namespace {

// Never destroyed: a task may still be finishing while the process's statics are torn down.
struct State {
  std::mutex lock;
  std::condition_variable idle;
  int running = 0;
};

State& state() {
  static State* const shared = [] {
    auto* s = new State;
    std::atexit(BackgroundTasks::waitAll);
    return s;
  }();
  return *shared;
}

}  // namespace

void BackgroundTasks::start(std::function<void()> work) {
  State& s = state();
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    ++s.running;
  }
  auto task = [&s, work = std::move(work)]() mutable {
    try {
      work();
    } catch (const std::bad_alloc&) {
      logErr("background task: out of memory");
    } catch (const std::exception& e) {
      logErr(std::string("background task failed: ") + e.what());
    } catch (...) {
      logErr("background task failed");
    }
    work = nullptr;  // what the task held is released before it counts as done
    const std::lock_guard<std::mutex> hold(s.lock);
    if (--s.running == 0) s.idle.notify_all();
  };
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the work is done here rather than lost.
    logErr("background task: no thread available; running it in the caller");
    task();
  }
}

void BackgroundTasks::waitAll() {
  State& s = state();
  std::unique_lock<std::mutex> hold(s.lock);
  s.idle.wait(hold, [&] { return s.running == 0; });
}

}  // namespace vistrel::platform
