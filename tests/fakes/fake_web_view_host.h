#pragma once
// An in-memory web-view host: the test sets the displays, sees every window
// made with its request, and plays the user (closing a window from outside,
// a page posting a message). As in the real host, those events reach their
// callbacks on the host's own delivery thread, in order; drain() waits until
// every event queued so far has been delivered.

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/covers/web_view_host.h"
#include "tests/fakes/fake_web_view_delivery.h"

namespace orbitkeeper::testing {

class FakeWebViewHost final : public WebViewHost {
 public:
  /// nullopt: enumeration fails.
  void set_displays(std::optional<std::vector<DisplayInfo>> displays) {
    std::lock_guard<std::mutex> lock(mutex_);
    displays_ = std::move(displays);
  }
  /// Set: the host says no window can be made, for that reason.
  void set_unavailable(std::optional<std::string> reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    unavailable_ = std::move(reason);
  }
  std::optional<std::string> unavailable() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return unavailable_;
  }
  /// The next count creations fail with that text.
  void fail_next_creations(int count, std::string failure = "no window today") {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_left_ = count;
    failure_ = std::move(failure);
  }

  std::optional<std::vector<DisplayInfo>> displays() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++enumerations_;
    return displays_;
  }

  WindowResult create_cover_window(const CoverWindowRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failures_left_ > 0) {
      --failures_left_;
      return {0, failure_};
    }
    const WindowId window = ++last_window_;
    open_[window] = request;
    created_.push_back(window);
    made_.push_back(request);
    return {window, ""};
  }

  void close_window(WindowId window) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.erase(window) != 0) closed_.push_back(window);
  }

  void evaluate_js(WindowId window, const std::string& js) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.count(window) != 0) scripts_.emplace_back(window, js);
  }

  void run(std::function<void()> worker) override { worker(); }

  /// The user closes the window: it goes at once, and its on_closed is
  /// queued for the delivery thread.
  void close_from_outside(WindowId window) {
    std::function<void(WindowId)> on_closed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = open_.find(window);
      if (it == open_.end()) return;
      on_closed = it->second.on_closed;
      open_.erase(it);
    }
    if (on_closed) delivery_.post([on_closed, window] { on_closed(window); });
  }

  /// The window's page posts a string; its handler gets it on the delivery
  /// thread, even when the window has gone by then.
  void post(WindowId window, const std::string& message) {
    MessageHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = open_.find(window);
      if (it == open_.end()) return;
      handler = it->second.on_message;
    }
    if (handler) delivery_.post([handler, message] { handler(message); });
  }

  /// Waits until every event queued so far has reached its callback.
  void drain() { delivery_.drain(); }
  /// Events queued from now on wait until drain() (or the host ends).
  void hold_delivery() { delivery_.hold(); }
  std::thread::id delivery_thread() const { return delivery_.thread_id(); }

  /// Open windows with the request each was made from.
  std::map<WindowId, CoverWindowRequest> open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  std::optional<CoverWindowRequest> request(WindowId window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = open_.find(window);
    if (it == open_.end()) return std::nullopt;
    return it->second;
  }
  /// Every window ever made, in order.
  std::vector<WindowId> created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
  }
  /// The request of every window ever made, in order.
  std::vector<CoverWindowRequest> made() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }
  /// Windows destroyed through close_window, in order.
  std::vector<WindowId> closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }
  std::vector<std::pair<WindowId, std::string>> scripts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scripts_;
  }
  int enumerations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enumerations_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<DisplayInfo>> displays_ = std::vector<DisplayInfo>{};
  std::optional<std::string> unavailable_;
  int failures_left_ = 0;
  std::string failure_;
  WindowId last_window_ = 0;
  std::map<WindowId, CoverWindowRequest> open_;
  std::vector<WindowId> created_;
  std::vector<CoverWindowRequest> made_;
  std::vector<WindowId> closed_;
  std::vector<std::pair<WindowId, std::string>> scripts_;
  int enumerations_ = 0;
  // Last, so it is destroyed first: callbacks it still runs may call the host.
  FakeWebViewDelivery delivery_;
};

}  // namespace orbitkeeper::testing
