#include "os/linux/address_bar_atspi.h"

#include <memory>
#include <string>

#include "os/linux/accessibility_switch.h"
#include "os/linux/atspi_tree.h"

namespace orbitkeeper {

using Outcome = AddressBarReading::Outcome;

namespace {

// The whole lookup. GTK thread only.
AddressBarReading read_on_gtk_thread(const FrontWindow& front) {
  if (!atspi_reachable()) return {Outcome::unavailable, "accessibility bus unreachable"};
  AtspiWalk walk;
  Accessible window;
  if (front.pid > 0) {
    Accessible app = application_of_process(front.pid);
    if (!app) {
      return {Outcome::failed,
              "process " + std::to_string(front.pid) + " publishes no accessibility tree"};
    }
    window = front_window_of(app.get(), front.title, walk);
  } else {
    window = active_window(front.title, walk).window;
    if (!window && !walk.failed()) {
      // The title stays out of the message: it ends up in the log.
      return {Outcome::failed,
              "no window marked active in the accessibility tree has the title of "
              "the window in front"};
    }
  }
  if (walk.failed()) return {Outcome::failed, walk.failure()};
  if (!window) return {Outcome::absent, ""};
  Accessible field = find_address_field(window.get(), walk);
  if (walk.failed()) return {Outcome::failed, walk.failure()};
  if (!field) return {Outcome::absent, ""};
  if (has_state(field.get(), ATSPI_STATE_FOCUSED)) return {Outcome::focused, ""};
  std::string value = text_of(field.get(), walk);
  if (walk.failed()) return {Outcome::failed, walk.failure()};
  return {Outcome::value, std::move(value)};
}

}  // namespace

AtspiAddressBar::AtspiAddressBar(LogFn log) : log_(std::move(log)) {
  request_session_accessibility(log_);
}

AddressBarReading AtspiAddressBar::read_address_bar(const FrontWindow& front) {
  auto reading = std::make_shared<AddressBarReading>();
  const auto outcome = errand_.run([reading, front] { *reading = read_on_gtk_thread(front); },
                                   std::chrono::milliseconds(ATSPI_LOOKUP_WAIT_MS));
  switch (outcome) {
    case GtkThreadErrand::Outcome::done:
      return *reading;
    case GtkThreadErrand::Outcome::busy:
      return {Outcome::failed, "the previous accessibility lookup has not finished"};
    case GtkThreadErrand::Outcome::no_loop:
      return {Outcome::unavailable, "no GTK main loop runs to reach the accessibility bus"};
    case GtkThreadErrand::Outcome::timed_out:
      break;
  }
  return {Outcome::failed, "the accessibility lookup did not finish in time"};
}

}  // namespace orbitkeeper
