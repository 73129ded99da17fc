#include "os/linux/idle_wayland_notify.h"

#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "os/linux/wayland_display.h"

namespace orbitkeeper {

namespace {

template <typename Object>
void on_idled(void* data, Object*) {
  static_cast<WaylandIdleNotifyProbe*>(data)->idled();
}
template <typename Object>
void on_resumed(void* data, Object*) {
  static_cast<WaylandIdleNotifyProbe*>(data)->resumed();
}

const ext_idle_notification_v1_listener EXT_LISTENER = {on_idled<ext_idle_notification_v1>,
                                                        on_resumed<ext_idle_notification_v1>};
const org_kde_kwin_idle_timeout_listener KDE_LISTENER = {on_idled<org_kde_kwin_idle_timeout>,
                                                         on_resumed<org_kde_kwin_idle_timeout>};

// How often a missing compositor is looked for again.
constexpr std::chrono::seconds RECONNECT_EVERY{2};
// How long the listener waits for events before it looks at the stop flag.
constexpr std::chrono::milliseconds LISTEN_SLICE{200};

}  // namespace

struct WaylandIdleNotifyProbe::Watch {
  std::unique_ptr<WaylandDisplay> display;
  ext_idle_notifier_v1* notifier = nullptr;
  ext_idle_notification_v1* notification = nullptr;
  org_kde_kwin_idle* kde_idle = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout = nullptr;

  bool notifies() const { return notification != nullptr || kde_timeout != nullptr; }

  ~Watch() {
    if (notification != nullptr) ext_idle_notification_v1_destroy(notification);
    if (notifier != nullptr) ext_idle_notifier_v1_destroy(notifier);
    if (kde_timeout != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout);
    if (kde_idle != nullptr) org_kde_kwin_idle_destroy(kde_idle);
  }
};

WaylandIdleNotifyProbe::WaylandIdleNotifyProbe(std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  // The first answer is known before the constructor returns; only the
  // events that follow come through the thread.
  watch_ = connect_and_watch();
  watching_ = watch_ && watch_->notifies();
  listener_ = std::thread([this] { listen(); });
}

WaylandIdleNotifyProbe::~WaylandIdleNotifyProbe() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_all();
  listener_.join();
}

std::unique_ptr<WaylandIdleNotifyProbe::Watch> WaylandIdleNotifyProbe::connect_and_watch() {
  auto watch = std::make_unique<Watch>();
  watch->display = WaylandDisplay::connect();
  if (!watch->display) return nullptr;
  wl_seat* seat = watch->display->seat();
  if (seat == nullptr) return watch;
  const auto milliseconds = static_cast<std::uint32_t>(timeout_.count());
  watch->notifier =
      static_cast<ext_idle_notifier_v1*>(watch->display->bind(ext_idle_notifier_v1_interface, 1));
  if (watch->notifier != nullptr) {
    watch->notification =
        ext_idle_notifier_v1_get_idle_notification(watch->notifier, milliseconds, seat);
    ext_idle_notification_v1_add_listener(watch->notification, &EXT_LISTENER, this);
  } else {
    watch->kde_idle =
        static_cast<org_kde_kwin_idle*>(watch->display->bind(org_kde_kwin_idle_interface, 1));
    if (watch->kde_idle != nullptr) {
      watch->kde_timeout = org_kde_kwin_idle_get_idle_timeout(watch->kde_idle, seat, milliseconds);
      org_kde_kwin_idle_timeout_add_listener(watch->kde_timeout, &KDE_LISTENER, this);
    }
  }
  // The registration reaches the compositor now, so its timer runs from here.
  if (!watch->display->roundtrip()) return nullptr;
  return watch;
}

void WaylandIdleNotifyProbe::set_watching(bool watching) {
  std::lock_guard<std::mutex> lock(mutex_);
  watching_ = watching;
  idle_since_.reset();
}

void WaylandIdleNotifyProbe::listen() {
  while (true) {
    if (watch_ && !watch_->notifies()) {
      // Neither protocol: nothing will ever come, so the connection goes.
      watch_.reset();
      return;
    }
    if (!watch_) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (stop_requested_.wait_for(lock, RECONNECT_EVERY, [this] { return stopping_; })) return;
      lock.unlock();
      watch_ = connect_and_watch();
      set_watching(watch_ && watch_->notifies());
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    watch_->display->dispatch_until([] { return false; }, LISTEN_SLICE);
    if (watch_->display->broken()) {
      // The compositor went away; a new one is looked for.
      watch_.reset();
      set_watching(false);
    }
  }
}

void WaylandIdleNotifyProbe::idled() {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_since_ = Clock::now();
}

void WaylandIdleNotifyProbe::resumed() {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_since_.reset();
}

std::optional<double> WaylandIdleNotifyProbe::seconds_since_input() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!watching_) return std::nullopt;
  // The compositor only says "idle" once the seat has gone the whole timeout
  // without input, and "resumed" at the next input; it never hands out the
  // time of the last input. So the last input lies a timeout before the
  // idled event, and before that event all that is known is that it was less
  // than a timeout ago: 0, the answer that counts someone as present. The
  // timeout is kept short so this blind span stays far below any limit the
  // agent compares with (minutes).
  if (!idle_since_) return 0.0;
  const std::chrono::duration<double> idle = Clock::now() - *idle_since_ + timeout_;
  return idle.count();
}

}  // namespace orbitkeeper
