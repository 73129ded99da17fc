#pragma once
// A web-view host that comes up when it can. An agent started before its
// display answers (a logon service that starts ahead of the X session) would
// otherwise go without covers for the rest of its life. This host runs the
// worker at once and, on the thread that owns it, asks the system for a host
// again about once a minute; the first host that opens takes that thread over
// and serves every cover from then on.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agent/covers/web_view_host.h"
#include "common/clock.h"
#include "common/log.h"

namespace orbitkeeper {

/// How long the agent waits between two attempts to open the web-view host.
inline constexpr double WEB_VIEW_RETRY_SECONDS = 60;

class LateWebViewHost final : public WebViewHost {
 public:
  /// Opens the system's host on the calling thread; nullptr with failure set
  /// to one line saying why when it cannot (yet).
  using Factory = std::function<std::unique_ptr<WebViewHost>(std::string& failure)>;

  /// Tries the factory at once, on the calling thread: the main thread, which
  /// later calls run. When it fails, logs "web-view host unavailable (" + the
  /// failure + ") — running headless (no block overlay)."
  LateWebViewHost(Factory factory, std::shared_ptr<Clock> clock, LogFn log,
                  double retry_seconds = WEB_VIEW_RETRY_SECONDS);

  /// True once a host is open and its loop runs: covers can appear. Any thread.
  bool up() const;

  /// While no host is open, why the last attempt failed; nullopt once one is up.
  std::optional<std::string> unavailable() const override;

  /// The open host's displays; nullopt while none is open.
  std::optional<std::vector<DisplayInfo>> displays() override;
  /// The open host's window; while none is open, window 0 and a failure
  /// naming why the last attempt failed.
  WindowResult create_cover_window(const CoverWindowRequest& request) override;
  void close_window(WindowId window) override;
  void evaluate_js(WindowId window, const std::string& js) override;

  /// With a host open from the start, hands the calling thread to it. Otherwise
  /// starts worker at once on a thread of its own, and the calling thread
  /// tries the factory again every retry_seconds (monotonic) until one opens,
  /// logs "web-view host up — covers can appear.", and hands itself to that
  /// host. Returns once worker has ended; a failure escaping it is logged.
  void run(std::function<void()> worker) override;

 private:
  void log(const std::string& line) const {
    if (log_) log_(line);
  }
  /// Runs worker, logging a failure that escapes it.
  void run_worker(const std::function<void()>& worker) const;

  const Factory factory_;
  const std::shared_ptr<Clock> clock_;
  const LogFn log_;
  const double retry_seconds_;
  std::unique_ptr<WebViewHost> opened_;      // set on the calling thread only
  std::atomic<WebViewHost*> serving_{nullptr};  // opened_, once its loop runs
  mutable std::mutex failure_mutex_;
  std::string failure_;  // why the last attempt failed; guarded by failure_mutex_
};

}  // namespace orbitkeeper
