#pragma once
// How long a web-view host waits before bringing back a page whose process
// died. A page that dies again soon after each restart (a page or engine
// fault that recurs) is restarted ever more slowly instead of in a tight loop
// that would eat the machine; one that has stayed up a while is restarted at
// once again the next time.

namespace orbitkeeper {

/// Wait before the first restart, doubled for each crash that follows soon.
inline constexpr double PAGE_RESTART_FIRST_SECONDS = 1.0;
/// The longest wait between a crash and its restart.
inline constexpr double PAGE_RESTART_MAX_SECONDS = 60.0;
/// A page that ran this long after its last restart starts the waits afresh.
inline constexpr double PAGE_STABLE_SECONDS = 60.0;

class PageRestartBackoff {
 public:
  /// The page's process died at now (monotonic seconds): answers how long to
  /// wait before restarting it, and counts the restart as done after that wait.
  double delay_after_crash(double now);

 private:
  double last_delay_ = 0.0;   // 0: no crash yet
  double restarted_at_ = 0.0;
};

}  // namespace orbitkeeper
