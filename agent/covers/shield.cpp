#include "agent/covers/shield.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "common/platform.h"

namespace orbitkeeper {

struct Shield::Core : std::enable_shared_from_this<Shield::Core> {
  struct StopSignal {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
  };

  Core(LogFn log, WebViewHost* host, std::string host_failure, double refresh_seconds)
      : log_(std::move(log)),
        host_(host),
        host_failure_(std::move(host_failure)),
        refresh_seconds_(refresh_seconds) {}

  void log(const std::string& line) const {
    if (log_) log_(line);
  }

  bool up_locked() const { return page_source_.has_value() && host_ != nullptr; }

  bool present(PageSource html, MessageHandler on_message) {
    if (host_ == nullptr) {
      log("cover unavailable: no web-view host" +
          (host_failure_.empty() ? std::string() : " (" + host_failure_ + ")"));
      return false;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (up_locked()) {
      reconcile_locked();
      return true;
    }
    page_source_ = std::move(html);
    on_message_ = std::move(on_message);
    ++generation_;
    refresh_stop_ = std::make_shared<StopSignal>();
    reconcile_locked();
    // A daemon: it holds the core, and ends at its next wake once this raise
    // is over, so nothing has to wait for it.
    std::thread([core = shared_from_this(), generation = generation_, stop = refresh_stop_] {
      core->refresh_loop(generation, stop);
    }).detach();
    return !surfaces_.empty();
  }

  void reconcile() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (up_locked()) reconcile_locked();
  }

  void reconcile_locked() {
    const std::optional<std::vector<Screen>> displays = screens_locked();
    if (displays) {
      reconcile_screens(
          surfaces_, *displays, [this](const Screen& display) { return create_surface_locked(display); },
          [this](WindowId window) { host_->close_window(window); });
    }
    publish_windows_locked();
  }

  // The host's displays; an empty list is one absent display. A failed
  // enumeration is undecided (nullopt) once windows exist, so they stay as
  // they are; with none yet it gives one window wherever the host puts it.
  std::optional<std::vector<Screen>> screens_locked() {
    const std::optional<std::vector<DisplayInfo>> listed = host_->displays();
    if (!listed) {
      if (surfaces_.empty()) return std::vector<Screen>{std::nullopt};
      return std::nullopt;
    }
    if (listed->empty()) return std::vector<Screen>{std::nullopt};
    return std::vector<Screen>(listed->begin(), listed->end());
  }

  WindowId create_surface_locked(const Screen& display) {
    CoverWindowRequest request;
    try {
      if (const auto* producer = std::get_if<PageProducer>(&*page_source_)) {
        request.html = inject_bridge((*producer)());
      } else {
        request.html = inject_bridge(std::get<std::string>(*page_source_));
      }
    } catch (const std::exception& e) {
      log(std::string("cover window failed: ") + e.what());
      return 0;
    }
    ++window_number_;
    request.title =
        "kp_cover_" + std::to_string(generation_) + "_" + std::to_string(window_number_);
    request.display = display;
    request.on_message = on_message_;
    request.on_closed = [weak = weak_from_this()](WindowId window) {
      if (const auto core = weak.lock()) core->surface_closed(window);
    };
    const WindowResult made = host_->create_cover_window(request);
    if (made.window == 0) log("cover window failed: " + made.failure);
    return made.window;
  }

  // A window closed from outside. Runs on the host's delivery thread, never
  // its GUI thread, so waiting here for a thread that is making a window
  // (and itself waits for the GUI thread) cannot deadlock.
  void surface_closed(WindowId window) {
    bool still_up = false;
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        it = it->second.window == window ? surfaces_.erase(it) : std::next(it);
      }
      publish_windows_locked();
      still_up = up_locked();
    }
    if (!still_up) return;
    try {
      reconcile();
    } catch (const std::exception& e) {
      log(std::string("cover replacement failed (will retry): ") + e.what());
    }
  }

  void refresh_loop(std::uint64_t generation, const std::shared_ptr<StopSignal>& stop) {
    set_current_thread_name("cover-display-refresh");
    const auto period = std::chrono::duration<double>(refresh_seconds_);
    for (;;) {
      {
        std::unique_lock<std::mutex> wait(stop->mutex);
        if (stop->wake.wait_for(wait, period, [&] { return stop->stopped; })) return;
      }
      std::lock_guard<std::recursive_mutex> lock(lock_);
      if (generation_ != generation || !up_locked()) return;
      try {
        reconcile_locked();
      } catch (const std::exception& e) {
        log(std::string("cover display refresh failed (will retry): ") + e.what());
      }
    }
  }

  void dismiss() {
    std::vector<WindowId> taken;
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      ++generation_;
      if (refresh_stop_) {
        std::lock_guard<std::mutex> stop(refresh_stop_->mutex);
        refresh_stop_->stopped = true;
        refresh_stop_->wake.notify_all();
      }
      for (const auto& [key, surface] : surfaces_) taken.push_back(surface.window);
      surfaces_.clear();
      page_source_.reset();
      on_message_ = nullptr;
      refresh_stop_.reset();
      publish_windows_locked();
    }
    // Outside the lock: destroying a window waits for the GUI thread, and
    // nothing else needs to wait behind that.
    for (WindowId window : taken) host_->close_window(window);
  }

  void evaluate_js(const std::string& js) const {
    const std::shared_ptr<const std::vector<WindowId>> live = windows();
    for (WindowId window : *live) host_->evaluate_js(window, js);
  }

  bool visible() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return page_source_.has_value();
  }

  std::shared_ptr<const std::vector<WindowId>> windows() const {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    return windows_;
  }

  void publish_windows_locked() {
    auto live = std::make_shared<std::vector<WindowId>>();
    for (const auto& [key, surface] : surfaces_) live->push_back(surface.window);
    std::lock_guard<std::mutex> lock(windows_mutex_);
    windows_ = std::move(live);
  }

  const LogFn log_;
  WebViewHost* const host_;
  const std::string host_failure_;
  const double refresh_seconds_;

  // Guards everything below but the published list. Re-entrant because
  // present reconciles while holding it and a page producer may ask the
  // shield about itself. It is held while displays are listed and windows
  // are made, which wait for the host's GUI thread; that is safe because the
  // host runs no callback on its GUI thread.
  mutable std::recursive_mutex lock_;
  Surfaces surfaces_;
  std::optional<PageSource> page_source_;  // present exactly while up
  MessageHandler on_message_;
  std::uint64_t generation_ = 0;
  std::uint64_t window_number_ = 0;  // never reset: it keeps titles unique
  std::shared_ptr<StopSignal> refresh_stop_;

  // The live windows, replaced whole after every change, under a lock of
  // their own so evaluate_js never waits behind a window being made.
  mutable std::mutex windows_mutex_;
  std::shared_ptr<const std::vector<WindowId>> windows_ =
      std::make_shared<const std::vector<WindowId>>();
};

Shield::Shield(LogFn log, WebViewHost* host, std::string host_failure, double refresh_seconds)
    : core_(std::make_shared<Core>(std::move(log), host, std::move(host_failure), refresh_seconds)) {}

Shield::~Shield() { core_->dismiss(); }

bool Shield::present(PageSource html, MessageHandler on_message) {
  return core_->present(std::move(html), std::move(on_message));
}

void Shield::reconcile() { core_->reconcile(); }

void Shield::evaluate_js(const std::string& js) const { core_->evaluate_js(js); }

void Shield::dismiss() { core_->dismiss(); }

bool Shield::visible() const { return core_->visible(); }

std::vector<WindowId> Shield::windows() const { return *core_->windows(); }

}  // namespace orbitkeeper
