#pragma once
// The fake web-view host's delivery thread: the real host's queue, so the
// fake delivers exactly as the real host does, plus two controls for tests.
// drain waits until everything queued so far has run; hold parks the thread
// on a blocking item so that work piles up behind it until release.

#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "agent/covers/web_view_delivery.h"

namespace orbitkeeper::testing {

class FakeWebViewDelivery {
 public:
  explicit FakeWebViewDelivery(LogFn log = {}) : queue_("fake-webview-events", std::move(log)) {}
  ~FakeWebViewDelivery() { release(); }
  FakeWebViewDelivery(const FakeWebViewDelivery&) = delete;
  FakeWebViewDelivery& operator=(const FakeWebViewDelivery&) = delete;

  /// Queues work; any thread.
  void post(std::function<void()> work) { queue_.post(std::move(work)); }

  /// Returns once everything queued before the call has run (a held queue is
  /// released first). Never call it from the delivery thread itself.
  void drain() {
    release();
    std::promise<void> done;
    queue_.post([&done] { done.set_value(); });
    done.get_future().wait();
  }

  /// Work queued from now on waits until release (or drain, or destruction).
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gate_) return;
    gate_ = std::make_unique<std::promise<void>>();
    queue_.post([opened = gate_->get_future().share()] { opened.wait(); });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!gate_) return;
    gate_->set_value();
    gate_.reset();
  }

  /// The delivery thread's id, for tests that check where callbacks run.
  std::thread::id thread_id() const { return queue_.thread_id(); }

 private:
  std::mutex mutex_;
  std::unique_ptr<std::promise<void>> gate_;
  WebViewDelivery queue_;  // last: ends first, after release let it run dry
};

}  // namespace orbitkeeper::testing
