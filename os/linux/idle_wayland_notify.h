#pragma once
// Seconds since the last input on Wayland, from the compositor's idle
// notifications: ext-idle-notify-v1 where offered, else KDE's older
// org_kde_kwin_idle, which wlroots compositors before ext-idle-notify (sway
// 1.7, Debian 12's) and KWin offer with the same meaning.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "agent/sensing/idle_probe.h"

namespace orbitkeeper {

class WaylandDisplay;

class WaylandIdleNotifyProbe final : public IdleProbe {
 public:
  /// timeout is how long the seat must go without input before the
  /// compositor says so; below it the probe answers 0. Connects at once and
  /// then listens on a thread of its own.
  explicit WaylandIdleNotifyProbe(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~WaylandIdleNotifyProbe() override;
  std::optional<double> seconds_since_input() override;

  /// The compositor's word, from the listening thread: the seat has gone the
  /// timeout without input, or has had input again.
  void idled();
  void resumed();

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch;
  /// A connection with a notification registered; nullptr when there is no
  /// compositor, and a watch without notification when it offers neither
  /// protocol.
  std::unique_ptr<Watch> connect_and_watch();
  void listen();
  void set_watching(bool watching);

  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  bool watching_ = false;
  std::optional<Clock::time_point> idle_since_;
  std::unique_ptr<Watch> watch_;  // the listening thread's alone once it runs
  std::thread listener_;
};

}  // namespace orbitkeeper
