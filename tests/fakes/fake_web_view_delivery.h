#pragma once
// The fake web-view host's delivery thread. Like the real host's, it runs the
// callbacks it is given one at a time, in order, on one thread of its own, and
// runs what is still queued before it ends; on top of that a test can wait
// until everything queued so far has run (drain), or hold the thread so that
// work piles up behind it (hold, release).

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/log.h"

namespace orbitkeeper::testing {

class FakeWebViewDelivery {
 public:
  explicit FakeWebViewDelivery(LogFn log = {}) : log_(std::move(log)), thread_([this] { run(); }) {}
  ~FakeWebViewDelivery() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      held_ = false;
    }
    wake_.notify_all();
    thread_.join();
  }
  FakeWebViewDelivery(const FakeWebViewDelivery&) = delete;
  FakeWebViewDelivery& operator=(const FakeWebViewDelivery&) = delete;

  /// Queues work; any thread.
  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_all();
  }

  /// Returns once everything queued before the call has run (a held queue is
  /// released first). Never call it from the delivery thread itself.
  void drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = false;
    wake_.notify_all();
    const unsigned long long target = queued_total_locked();
    wake_.wait(lock, [&] { return finished_ >= target; });
  }

  /// Work queued from now on waits until release (or drain, or destruction).
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    wake_.notify_all();
  }

  /// The delivery thread's id, for tests that check where callbacks run.
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  unsigned long long queued_total_locked() const { return finished_ + running_ + queue_.size(); }

  void run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
        running_ = 1;
      }
      try {
        work();
      } catch (const std::exception& e) {
        if (log_) log_("cover: page callback failed: " + std::string(e.what()));
      } catch (...) {
        if (log_) log_("cover: page callback failed");
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = 0;
        ++finished_;
      }
      wake_.notify_all();
    }
  }

  const LogFn log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  bool held_ = false;
  unsigned running_ = 0;
  unsigned long long finished_ = 0;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace orbitkeeper::testing
