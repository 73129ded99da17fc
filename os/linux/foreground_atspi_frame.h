#pragma once
// The window in front from the accessibility tree, where the window system
// tells no client which window is in front (GNOME and KDE on Wayland).

#include <mutex>

#include "agent/sensing/foreground_source.h"
#include "common/log.h"
#include "os/linux/gtk_thread_errand.h"

namespace orbitkeeper {

/// The frame an application marks active: its title is the frame's name,
/// its owner the process that publishes the application's tree, named from
/// /proc as on X11. Applications publish their trees only while assistive
/// technology is on, so the constructor asks the session to turn it on (as
/// the address bar does). No active frame, or an accessibility bus out of
/// reach, gives (empty, empty) and one "front window lookup failed: …" line
/// until a frame is read again. The libatspi calls run on the GTK thread
/// (see atspi_tree.h); without a running GTK loop there is no answer.
class AtspiFrameForegroundSource final : public ForegroundSource {
 public:
  explicit AtspiFrameForegroundSource(LogFn log);
  FrontWindow front_context() override;

 private:
  LogFn log_;
  GtkThreadErrand errand_;
  std::mutex mutex_;
  bool failure_logged_ = false;
};

}  // namespace orbitkeeper
