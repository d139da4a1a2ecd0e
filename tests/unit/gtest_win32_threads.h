// Included ahead of googletest in a Windows build. Our compiler's win32 thread model has no
// std::mutex or std::condition_variable, which googletest's Notification is made of; this one
// waits on an atomic flag instead. Only googletest's own thread tests use it: ours run on one
// thread.
#pragma once

#include <atomic>

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
