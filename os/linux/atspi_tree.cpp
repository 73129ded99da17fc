#include "os/linux/atspi_tree.h"

#include "common/text/unicode_text.h"
#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

using WalkClock = std::chrono::steady_clock;

AtspiWalk::AtspiWalk()
    : deadline_(WalkClock::now() + std::chrono::milliseconds(ATSPI_WALK_BUDGET_MS)) {}

AtspiWalk::~AtspiWalk() {
  if (error_ != nullptr) g_error_free(error_);
}

bool AtspiWalk::step() {
  if (WalkClock::now() > deadline_) out_of_time_ = true;
  ++visited_;
  return !failed();
}

std::string AtspiWalk::failure() const {
  if (error_ != nullptr) return error_->message;
  return "the accessibility walk ran out of time after " + std::to_string(visited_) + " elements";
}

bool atspi_reachable() {
  static int init_result = -1;
  if (init_result < 0) {
    init_result = session_bus_known() ? atspi_init() : 2;
    if (init_result != 2) atspi_set_timeout(ATSPI_CALL_TIMEOUT_MS, ATSPI_CALL_TIMEOUT_MS);
  }
  return init_result != 2;
}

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

Accessible application_of_process(long pid) {
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint a = 0; a < apps; ++a) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), a, nullptr));
    if (app && process_of(app.get()) == pid) return app;
  }
  return nullptr;
}

long process_of(AtspiAccessible* app) {
  return static_cast<long>(atspi_accessible_get_process_id(app, nullptr));
}

Accessible front_window_of(AtspiAccessible* app, const std::string& title, AtspiWalk& walk) {
  const gint windows = atspi_accessible_get_child_count(app, walk.error());
  Accessible titled;
  for (gint w = 0; w < windows && walk.step(); ++w) {
    Accessible window(atspi_accessible_get_child_at_index(app, w, walk.error()));
    if (!window) continue;
    if (has_state(window.get(), ATSPI_STATE_ACTIVE) || windows == 1) return window;
    if (!titled && !title.empty() && name_of(window.get()) == title) titled = std::move(window);
  }
  return titled;
}

AccessibleWindow active_window(const std::string& title, AtspiWalk& walk) {
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return {};
  // An application that does not answer is passed over: the window in front
  // is most likely another's.
  const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint a = 0; a < apps && walk.step(); ++a) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), a, nullptr));
    if (!app) continue;
    const gint windows = atspi_accessible_get_child_count(app.get(), nullptr);
    for (gint w = 0; w < windows && walk.step(); ++w) {
      Accessible window(atspi_accessible_get_child_at_index(app.get(), w, nullptr));
      if (!window || !has_state(window.get(), ATSPI_STATE_ACTIVE)) continue;
      if (title.empty() || name_of(window.get()) == title)
        return {std::move(app), std::move(window)};
    }
  }
  return {};
}

namespace {

bool is_address_field(AtspiAccessible* accessible, AtspiWalk& walk) {
  const AtspiRole role = atspi_accessible_get_role(accessible, walk.error());
  if (walk.failed()) return false;
  const bool editable_text =
      role == ATSPI_ROLE_ENTRY || ((role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_COMBO_BOX) &&
                                   has_state(accessible, ATSPI_STATE_EDITABLE));
  if (!editable_text) return false;
  const std::string name = to_lower(name_of(accessible, walk.error()));
  return name.find("address") != std::string::npos || name.find("search") != std::string::npos ||
         name.find("url") != std::string::npos;
}

// Depth first, children before siblings.
Accessible find_field_below(AtspiAccessible* parent, int depth, AtspiWalk& walk) {
  if (depth > ADDRESS_BAR_MAX_DEPTH) return nullptr;
  const gint count = atspi_accessible_get_child_count(parent, walk.error());
  for (gint i = 0; i < count && walk.step(); ++i) {
    Accessible child(atspi_accessible_get_child_at_index(parent, i, walk.error()));
    if (!child || walk.failed()) return nullptr;
    if (is_address_field(child.get(), walk)) return child;
    if (walk.failed()) return nullptr;
    if (Accessible found = find_field_below(child.get(), depth + 1, walk)) return found;
  }
  return nullptr;
}

}  // namespace

Accessible find_address_field(AtspiAccessible* window, AtspiWalk& walk) {
  return find_field_below(window, 1, walk);
}

std::string text_of(AtspiAccessible* field, AtspiWalk& walk) {
  AtspiText* text = atspi_accessible_get_text_iface(field);
  if (text == nullptr) return "";
  const gint length = atspi_text_get_character_count(text, walk.error());
  gchar* value = walk.failed() ? nullptr : atspi_text_get_text(text, 0, length, walk.error());
  std::string result = value != nullptr ? value : "";
  g_free(value);
  g_object_unref(text);
  return trim(result);
}

}  // namespace orbitkeeper
