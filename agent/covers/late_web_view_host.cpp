/*
 * Wraps a web-view host that may not open at start. The constructor tries the factory once. run
 * either hands the calling thread to that host, or starts the worker on its own thread while the
 * calling thread retries the factory every retry_seconds. serving_ is the only host pointer other
 * threads read, and it is set only from inside an opened host's loop, so forwarding begins once
 * that loop runs. failure_ keeps the last attempt's reason under its mutex for unavailable and
 * create_cover_window.
 */
#include "agent/covers/late_web_view_host.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace orbitkeeper {

LateWebViewHost::LateWebViewHost(Factory factory, std::shared_ptr<Clock> clock, LogFn log,
                                 double retry_seconds)
    : factory_(std::move(factory)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      retry_seconds_(retry_seconds) {
  std::string failure;
  opened_ = factory_(failure);
  if (!opened_) {
    this->log("web-view host unavailable (" + failure + ") — running headless (no block overlay).");
    std::lock_guard<std::mutex> lock(failure_mutex_);
    failure_ = failure;
  }
}

bool LateWebViewHost::up() const { return serving_.load() != nullptr; }

std::optional<std::string> LateWebViewHost::unavailable() const {
  // Once a host serves, the reason of the earlier failure stays in failure_ but is no longer
  // reported.
  if (up()) return std::nullopt;
  std::lock_guard<std::mutex> lock(failure_mutex_);
  return failure_;
}

std::optional<std::vector<DisplayInfo>> LateWebViewHost::displays() {
  WebViewHost* host = serving_.load();
  // The pointer is loaded once, so the null check and the call use the same host.
  return host != nullptr ? host->displays() : std::nullopt;
}

WindowResult LateWebViewHost::create_cover_window(const CoverWindowRequest& request) {
  if (WebViewHost* host = serving_.load()) return host->create_cover_window(request);
  std::lock_guard<std::mutex> lock(failure_mutex_);
  // Window 0 marks the failure; the text carries the last factory message.
  return {0, "no web-view host yet (" + failure_ + ")"};
}

void LateWebViewHost::close_window(WindowId window) {
  if (WebViewHost* host = serving_.load()) host->close_window(window);
}

void LateWebViewHost::evaluate_js(WindowId window, const std::string& js) {
  if (WebViewHost* host = serving_.load()) host->evaluate_js(window, js);
}

void LateWebViewHost::run_worker(const std::function<void()>& worker) const {
  try {
    worker();
  } catch (const std::exception& e) {
    log(std::string("web-view host worker failed: ") + e.what());
  } catch (...) {
    log("web-view host worker failed: unknown failure");
  }
}

void LateWebViewHost::run(std::function<void()> worker) {
  if (opened_) {
    // serving_ is set inside the host's loop before the worker starts, so the worker's first cover
    // requests already reach the host.
    opened_->run([&] {
      serving_ = opened_.get();
      run_worker(worker);
    });
    return;
  }

  // finished and the lambda capture locals by reference; the join at the end keeps them alive
  // until the thread has ended.
  std::atomic<bool> finished{false};
  std::thread thread([&] {
    run_worker(worker);
    finished = true;
  });
  // Waits in short steps, so the end of the worker is noticed within a second.
  double next_attempt = clock_->monotonic() + retry_seconds_;
  while (!finished) {
    const double left = next_attempt - clock_->monotonic();
    if (left > 0) {
      clock_->sleep(std::min(1.0, left));
      continue;
    }
    // The next deadline is set before the factory call, so time spent in a slow attempt counts
    // toward the following wait.
    next_attempt = clock_->monotonic() + retry_seconds_;
    std::string failure;
    opened_ = factory_(failure);
    // A failed retry replaces the stored reason and keeps looping; it is not logged.
    if (!opened_) {
      std::lock_guard<std::mutex> lock(failure_mutex_);
      failure_ = failure;
      continue;
    }
    // The host's loop takes this thread until the worker, already running,
    // ends; its own worker thread only has to wait for that.
    opened_->run([&] {
      serving_ = opened_.get();
      log("web-view host up — covers can appear.");
      while (!finished) clock_->sleep(1.0);
    });
    // Once the host's loop returns, the waiting lambda has seen finished, so leaving the loop only
    // remains to join the worker's thread.
    break;
  }
  thread.join();
}

}  // namespace orbitkeeper
