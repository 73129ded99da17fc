#pragma once
// The accessibility tree as the address bar and the window in front both
// read it: the window in front found by the process that owns it, or, where
// the window system names no process (Wayland), by the frame the
// application marks active; and the bounded walk below that window.
//
// libatspi keeps unlocked caches that the D-Bus messages it dispatches
// update, and it dispatches them on GLib's default main context, which the
// GTK thread runs (GTK's own accessibility bridge shares the connection). So
// everything here runs on the GTK thread only; callers elsewhere hand their
// lookup over with a GtkThreadErrand.

#include <atspi/atspi.h>

#include <chrono>
#include <memory>
#include <string>

namespace orbitkeeper {

struct AtspiUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, AtspiUnref>;

/// Descendant levels searched below the window. Chromium's tree on Linux
/// holds its address bar 7 levels below the window (one more than its tree
/// on Windows), Firefox's 4, so 6 levels would never reach Chromium's.
inline constexpr int ADDRESS_BAR_MAX_DEPTH = 8;
/// Time a lookup may spend in the tree. A window with many tabs holds
/// hundreds of elements before the toolbar, so the walk is bounded by time
/// rather than by a count of elements.
inline constexpr int ATSPI_WALK_BUDGET_MS = 1000;
/// Time-out of each accessibility call, in milliseconds.
inline constexpr int ATSPI_CALL_TIMEOUT_MS = 500;
/// How long a caller waits for the GTK thread to finish a lookup: the
/// budget, one call that overruns it, and room for other work queued first.
inline constexpr int ATSPI_LOOKUP_WAIT_MS = 3000;

/// One lookup's time budget and its first failure; every step stops as soon
/// as one is recorded.
class AtspiWalk {
 public:
  AtspiWalk();
  ~AtspiWalk();
  AtspiWalk(const AtspiWalk&) = delete;
  AtspiWalk& operator=(const AtspiWalk&) = delete;

  /// Where a libatspi call puts its error.
  GError** error() { return &error_; }
  /// Counts one more element; false, and the walk failed, once the budget is spent.
  bool step();
  bool failed() const { return error_ != nullptr || out_of_time_; }
  /// The failure in one line.
  std::string failure() const;

 private:
  GError* error_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  int visited_ = 0;
  bool out_of_time_ = false;
};

/// Whether the accessibility bus can be reached; libatspi is initialised on
/// the first call, and never where no session bus is known (it would try to
/// launch one).
bool atspi_reachable();

bool has_state(AtspiAccessible* accessible, AtspiStateType state);
/// The accessible's name; "" when it has none or the call fails.
std::string name_of(AtspiAccessible* accessible, GError** error = nullptr);

/// A window and the accessible application that owns it.
struct AccessibleWindow {
  Accessible app;
  Accessible window;
};

/// The accessible application of the process pid, or none. Asking an
/// application's process id goes to the bus daemon, never to the
/// application, so a hung application elsewhere on the desktop costs nothing.
Accessible application_of_process(long pid);

/// The application's window in front: the active one, else the one named
/// title (when given), else its only window; none when nothing fits.
Accessible front_window_of(AtspiAccessible* app, const std::string& title, AtspiWalk& walk);

/// The window the desktop's applications mark active, with its application:
/// the first active window named title, or the first active window at all
/// when title is empty. None when no application marks one (none publishes
/// a tree, or the window in front belongs to one that does not).
AccessibleWindow active_window(const std::string& title, AtspiWalk& walk);

/// The process that publishes the application's tree; 0 when unknown.
long process_of(AtspiAccessible* app);

/// The first address bar below the window (the window excluded), depth
/// first, at most ADDRESS_BAR_MAX_DEPTH levels down: an editable text field
/// (an entry, an editable text, or an editable combo box as Firefox's is)
/// whose name, lower-cased, contains "address", "search" or "url".
Accessible find_address_field(AtspiAccessible* window, AtspiWalk& walk);

/// The field's text, trimmed.
std::string text_of(AtspiAccessible* field, AtspiWalk& walk);

}  // namespace orbitkeeper
