#include "os/linux/address_bar_atspi.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <memory>
#include <string>

#include "agent/sensing/unicode_text.h"
#include "os/linux/lock_dbus.h"

namespace orbitkeeper {

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

// The first failure of a walk; the walk stops as soon as one is recorded.
struct Walk {
  GError* error = nullptr;
  int visited = 0;
  ~Walk() {
    if (error != nullptr) g_error_free(error);
  }
  bool failed() const { return error != nullptr; }
};

bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  if (states == nullptr) return false;
  const bool found = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return found;
}

std::string name_of(AtspiAccessible* accessible, Walk& walk) {
  gchar* name = atspi_accessible_get_name(accessible, &walk.error);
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
  const std::string name = to_lower(name_of(accessible, walk));
  return name.find("address") != std::string::npos || name.find("search") != std::string::npos ||
         name.find("url") != std::string::npos;
}

// Depth first, children before siblings, the window itself excluded.
Accessible find_field(AtspiAccessible* parent, int depth, Walk& walk) {
  if (depth > ADDRESS_BAR_MAX_DEPTH) return nullptr;
  const gint count = atspi_accessible_get_child_count(parent, &walk.error);
  for (gint i = 0; i < count && !walk.failed(); ++i) {
    if (++walk.visited > ADDRESS_BAR_MAX_NODES) return nullptr;
    Accessible child(atspi_accessible_get_child_at_index(parent, i, &walk.error));
    if (!child || walk.failed()) return nullptr;
    if (is_address_field(child.get(), walk)) return child;
    if (walk.failed()) return nullptr;
    if (Accessible found = find_field(child.get(), depth + 1, walk)) return found;
  }
  return nullptr;
}

// The active top-level window among all applications' windows.
Accessible active_window(Walk& walk) {
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), &walk.error);
  for (gint a = 0; a < apps && !walk.failed(); ++a) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), a, &walk.error));
    if (!app) continue;
    // A hung application must not stop the search: its failure is skipped.
    GError* app_error = nullptr;
    const gint windows = atspi_accessible_get_child_count(app.get(), &app_error);
    if (app_error != nullptr) {
      g_error_free(app_error);
      continue;
    }
    for (gint w = 0; w < windows; ++w) {
      Accessible window(atspi_accessible_get_child_at_index(app.get(), w, nullptr));
      if (window && has_state(window.get(), ATSPI_STATE_ACTIVE)) return window;
    }
  }
  return nullptr;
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

}  // namespace

AddressBarReading AtspiAddressBar::read_address_bar() {
  std::lock_guard<std::mutex> lock(mutex_);
  using Outcome = AddressBarReading::Outcome;
  if (init_result_ < 0) {
    // Without a known session bus libatspi would try to launch one.
    init_result_ = session_bus_known() ? atspi_init() : 2;
    if (init_result_ != 2) atspi_set_timeout(ADDRESS_BAR_CALL_TIMEOUT_MS, ADDRESS_BAR_CALL_TIMEOUT_MS);
  }
  if (init_result_ == 2) return {Outcome::unavailable, "accessibility bus unreachable"};

  Walk walk;
  Accessible window = active_window(walk);
  if (walk.failed()) return {Outcome::failed, walk.error->message};
  if (!window) return {Outcome::absent, ""};
  Accessible field = find_field(window.get(), 1, walk);
  if (walk.failed()) return {Outcome::failed, walk.error->message};
  if (!field) return {Outcome::absent, ""};
  if (has_state(field.get(), ATSPI_STATE_FOCUSED)) return {Outcome::focused, ""};
  std::string value = text_of(field.get(), walk);
  if (walk.failed()) return {Outcome::failed, walk.error->message};
  return {Outcome::value, std::move(value)};
}

}  // namespace orbitkeeper
