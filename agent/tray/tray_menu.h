#pragma once
// The tray's menu as plain data: rows with their texts, greyed status rows,
// submenus and the actions behind the live rows. Built whole every time from
// a copy of the state; the icon adapter turns it into the toolkit's menu.

#include <functional>
#include <string>
#include <vector>

#include "agent/tray/tray_state.h"
#include "common/paths.h"

namespace orbitkeeper {

struct MenuItem {
  enum class Kind { kItem, kSeparator, kSubmenu };
  Kind kind = Kind::kItem;
  std::string label;
  bool enabled = true;             ///< false: a greyed status row
  bool is_default = false;         ///< the icon's own action runs it; first in the menu
  std::vector<MenuItem> children;  ///< kSubmenu only
  std::function<void()> action;    ///< enabled items only; runs on the icon's thread
};

/// What a menu shows, read at build time.
struct MenuInputs {
  std::string version;                   ///< this build's version
  std::vector<ComponentRow> components;  ///< the build rows
  bool components_agree = true;
  bool logged_in = false;                ///< read from the session file
  std::string email = "?";
  std::string device_name;
  TraySnapshot snapshot;
  std::string health = "starting";
  bool disable_pending = false;          ///< the disable request file exists
};

/// The actions behind the live rows. Each runs on the icon's thread when its
/// row is chosen; all but cancel_disable hand their work to an action thread.
struct MenuActions {
  std::function<void()> log_in, log_out, open_dashboard, quit;
  std::function<void()> new_mission, switch_mission, disable, cancel_disable;
  std::function<void(const ScopedRule&)> add_here;
};

/// The rows, top to bottom. Throws std::runtime_error when the meter lacks a
/// field the row needs (the previous menu then stays).
std::vector<MenuItem> build_menu(const MenuInputs& in, const MenuActions& actions);

/// The status row's text for a logged-in user.
std::string status_row_text(const std::string& health, const std::optional<bool>& active_here);

}  // namespace orbitkeeper
