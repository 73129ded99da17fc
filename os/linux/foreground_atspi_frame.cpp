#include "os/linux/foreground_atspi_frame.h"

#include <memory>
#include <string>

#include "os/linux/accessibility_switch.h"
#include "os/linux/atspi_tree.h"
#include "os/linux/process_name.h"

namespace orbitkeeper {

namespace {

struct FrameLookup {
  FrontWindow front;
  std::string failure;  ///< why nothing was read; "" when front holds the answer
};

// GTK thread only.
FrameLookup read_active_frame() {
  if (!atspi_reachable()) return {{}, "the accessibility bus cannot be reached"};
  AtspiWalk walk;
  AccessibleWindow active = active_window("", walk);
  if (walk.failed()) return {{}, walk.failure()};
  if (!active.window) return {{}, "no accessible application marks a window active"};
  FrameLookup lookup;
  lookup.front.title = name_of(active.window.get());
  lookup.front.pid = process_of(active.app.get());
  if (lookup.front.pid > 0) lookup.front.app = process_app_name(lookup.front.pid);
  return lookup;
}

}  // namespace

AtspiFrameForegroundSource::AtspiFrameForegroundSource(LogFn log) : log_(std::move(log)) {
  request_session_accessibility(log_);
}

FrontWindow AtspiFrameForegroundSource::front_context() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto lookup = std::make_shared<FrameLookup>();
  const auto outcome = errand_.run([lookup] { *lookup = read_active_frame(); },
                                   std::chrono::milliseconds(ATSPI_LOOKUP_WAIT_MS));
  std::string failure;
  switch (outcome) {
    case GtkThreadErrand::Outcome::done:
      failure = lookup->failure;
      break;
    case GtkThreadErrand::Outcome::busy:
      failure = "the previous accessibility lookup has not finished";
      break;
    case GtkThreadErrand::Outcome::no_loop:
      failure = "no GTK main loop runs to reach the accessibility bus";
      break;
    case GtkThreadErrand::Outcome::timed_out:
      failure = "the accessibility lookup did not finish in time";
      break;
  }
  if (failure.empty()) {
    failure_logged_ = false;
    return lookup->front;
  }
  // Where no application publishes a tree this holds on every pass; once
  // in the log until a frame is read again is enough.
  if (!failure_logged_ && log_) log_("front window lookup failed: " + failure);
  failure_logged_ = true;
  return {};
}

}  // namespace orbitkeeper
