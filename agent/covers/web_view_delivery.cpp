#include "agent/covers/web_view_delivery.h"

#include <exception>

#include "common/platform.h"

namespace orbitkeeper {

WebViewDelivery::WebViewDelivery(std::string thread_name, LogFn log)
    : thread_name_(std::move(thread_name)), log_(std::move(log)), thread_([this] { run(); }) {}

WebViewDelivery::~WebViewDelivery() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void WebViewDelivery::post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WebViewDelivery::run() {
  set_current_thread_name(thread_name_);
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (const std::exception& e) {
      if (log_) log_("cover: page callback failed: " + std::string(e.what()));
    } catch (...) {
      if (log_) log_("cover: page callback failed");
    }
  }
}

}  // namespace orbitkeeper
