#include "os/linux/address_bar_atspi.h"

#include <atspi/atspi.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>

#include "common/text/unicode_text.h"
#include "os/linux/accessibility_switch.h"
#include "os/linux/gtk_main_thread.h"
#include "os/linux/lock_dbus.h"

namespace orbitkeeper {

using Outcome = AddressBarReading::Outcome;
using WalkClock = std::chrono::steady_clock;

// One walk handed from the scan thread to the GTK thread.
struct AtspiAddressBar::Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  AddressBarReading reading;
};

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

// The first failure of a walk; the walk stops as soon as one is recorded.
struct Walk {
  GError* error = nullptr;
  WalkClock::time_point deadline;
  int visited = 0;
  bool out_of_time = false;
  ~Walk() {
    if (error != nullptr) g_error_free(error);
  }
  bool failed() const { return error != nullptr || out_of_time; }
  std::string failure() const {
    if (error != nullptr) return error->message;
    return "the accessibility walk ran out of time after " + std::to_string(visited) + " elements";
  }
};

bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  if (states == nullptr) return false;
  const bool found = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return found;
}

std::string name_of(AtspiAccessible* accessible, GError** error) {
  gchar* name = atspi_accessible_get_name(accessible, error);
  std::string text = name != nullptr ? name : "";
  g_free(name);
  return text;
}

bool is_address_field(AtspiAccessible* accessible, Walk& walk) {
  const AtspiRole role = atspi_accessible_get_role(accessible, &walk.error);
  if (walk.failed()) return false;
  const bool editable_text =
      role == ATSPI_ROLE_ENTRY ||
      (role == ATSPI_ROLE_TEXT && has_state(accessible, ATSPI_STATE_EDITABLE));
  if (!editable_text) return false;
  const std::string name = to_lower(name_of(accessible, &walk.error));
  return name.find("address") != std::string::npos || name.find("search") != std::string::npos ||
         name.find("url") != std::string::npos;
}

// Depth first, children before siblings, the window itself excluded.
Accessible find_field(AtspiAccessible* parent, int depth, Walk& walk) {
  if (depth > ADDRESS_BAR_MAX_DEPTH) return nullptr;
  const gint count = atspi_accessible_get_child_count(parent, &walk.error);
  for (gint i = 0; i < count && !walk.failed(); ++i) {
    if (WalkClock::now() > walk.deadline) {
      walk.out_of_time = true;
      return nullptr;
    }
    ++walk.visited;
    Accessible child(atspi_accessible_get_child_at_index(parent, i, &walk.error));
    if (!child || walk.failed()) return nullptr;
    if (is_address_field(child.get(), walk)) return child;
    if (walk.failed()) return nullptr;
    if (Accessible found = find_field(child.get(), depth + 1, walk)) return found;
  }
  return nullptr;
}

// The accessible application of the process pid. Asking an application's
// process id goes to the bus daemon, never to the application, so a hung
// application elsewhere on the desktop costs nothing here.
Accessible application_of(long pid) {
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint a = 0; a < apps; ++a) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), a, nullptr));
    if (app && atspi_accessible_get_process_id(app.get(), nullptr) == pid) return app;
  }
  return nullptr;
}

// The application's window in front: the active one, else the one named like
// the foreground window's title, else its only window.
Accessible front_window_of(AtspiAccessible* app, const std::string& title, Walk& walk) {
  const gint windows = atspi_accessible_get_child_count(app, &walk.error);
  Accessible titled;
  for (gint w = 0; w < windows && !walk.failed(); ++w) {
    Accessible window(atspi_accessible_get_child_at_index(app, w, &walk.error));
    if (!window) continue;
    if (has_state(window.get(), ATSPI_STATE_ACTIVE) || windows == 1) return window;
    if (!titled && !title.empty() && name_of(window.get(), nullptr) == title) {
      titled = std::move(window);
    }
  }
  return titled;
}

std::string text_of(AtspiAccessible* field, Walk& walk) {
  AtspiText* text = atspi_accessible_get_text_iface(field);
  if (text == nullptr) return "";
  const gint length = atspi_text_get_character_count(text, &walk.error);
  gchar* value = walk.failed() ? nullptr : atspi_text_get_text(text, 0, length, &walk.error);
  std::string result = value != nullptr ? value : "";
  g_free(value);
  g_object_unref(text);
  return trim(result);
}

// Answers atspi_init's result, initialising once. GTK thread only.
int atspi_ready() {
  static int init_result = -1;
  if (init_result < 0) {
    // Without a known session bus libatspi would try to launch one.
    init_result = session_bus_known() ? atspi_init() : 2;
    if (init_result != 2) atspi_set_timeout(ADDRESS_BAR_CALL_TIMEOUT_MS, ADDRESS_BAR_CALL_TIMEOUT_MS);
  }
  return init_result;
}

// The whole lookup. GTK thread only.
AddressBarReading read_on_gtk_thread(long pid, const std::string& title) {
  if (atspi_ready() == 2) return {Outcome::unavailable, "accessibility bus unreachable"};
  Accessible app = application_of(pid);
  if (!app) {
    return {Outcome::failed, "process " + std::to_string(pid) + " publishes no accessibility tree"};
  }
  Walk walk;
  walk.deadline = WalkClock::now() + std::chrono::milliseconds(ADDRESS_BAR_WALK_BUDGET_MS);
  Accessible window = front_window_of(app.get(), title, walk);
  if (walk.failed()) return {Outcome::failed, walk.failure()};
  if (!window) return {Outcome::absent, ""};
  Accessible field = find_field(window.get(), 1, walk);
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
  std::lock_guard<std::mutex> lock(mutex_);
  if (front.pid <= 0) return {Outcome::absent, ""};
  if (last_) {
    std::lock_guard<std::mutex> last_lock(last_->mutex);
    if (!last_->done) return {Outcome::failed, "the previous accessibility lookup has not finished"};
  }
  auto lookup = std::make_shared<Lookup>();
  const bool posted = post_to_gtk_thread([lookup, pid = front.pid, title = front.title] {
    AddressBarReading reading = read_on_gtk_thread(pid, title);
    std::lock_guard<std::mutex> lookup_lock(lookup->mutex);
    lookup->reading = std::move(reading);
    lookup->done = true;
    lookup->finished.notify_all();
  });
  if (!posted) return {Outcome::unavailable, "no GTK main loop runs to reach the accessibility bus"};
  last_ = lookup;
  std::unique_lock<std::mutex> wait(lookup->mutex);
  if (!lookup->finished.wait_for(wait, std::chrono::milliseconds(ADDRESS_BAR_WAIT_MS),
                                 [&] { return lookup->done; })) {
    return {Outcome::failed, "the accessibility lookup did not finish in time"};
  }
  return lookup->reading;
}

}  // namespace orbitkeeper
