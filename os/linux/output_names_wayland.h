#pragma once
// The connector names ("DP-1", "HEADLESS-2") of GDK's Wayland monitors, which
// GTK 3 reads from xdg-output but keeps to itself: the names a display keeps
// while another one moves the layout, as the covers key their windows by.

#include <string>

typedef struct _GdkMonitor GdkMonitor;

namespace orbitkeeper {

/// The monitor's output name, asked of the compositor over GDK's own
/// connection on a queue of its own (two round trips); "" on X11, when the
/// compositor offers no xdg-output name (before version 2) or does not
/// answer. GTK thread only.
std::string wayland_output_name(GdkMonitor* monitor);

}  // namespace orbitkeeper
