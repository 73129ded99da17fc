#pragma once
// One named thread that runs callbacks in the order they were queued. The
// web-view host hands page messages and closed-window events to it, so the
// GTK thread never runs a callback that could wait on a lock held by a
// thread that is itself waiting for the GTK thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/log.h"

namespace orbitkeeper {

class WebViewDelivery {
 public:
  WebViewDelivery(std::string thread_name, LogFn log);
  /// Runs what is still queued, then ends the thread.
  ~WebViewDelivery();
  WebViewDelivery(const WebViewDelivery&) = delete;
  WebViewDelivery& operator=(const WebViewDelivery&) = delete;

  /// Queues work; any thread. A failure escaping work is logged.
  void post(std::function<void()> work);

  /// The thread that runs the work.
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  void run();

  const std::string thread_name_;
  const LogFn log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orbitkeeper
