#pragma once
// Where a cover or card window lies and whether it takes the keyboard. Three
// desktops, three ways: an X11 window manager keeps a full-screen window
// above on the monitor asked for; a Wayland compositor that offers
// wlr-layer-shell (wlroots, KDE) puts the window on its overlay layer, above
// every application window and panel; any other Wayland compositor (GNOME)
// gives only a full-screen window, which a person can switch away from, and
// places a card wherever it likes, since Wayland lets no client choose its
// own position.

#include <string>

#include "agent/covers/web_view_host.h"

typedef struct _GtkWindow GtkWindow;

namespace orbitkeeper {

enum class CoverLayering {
  /// X11, or Wayland without layer shell: full-screen windows the compositor stacks
  window_manager,
  /// the compositor's overlay layer (wlr-layer-shell)
  layer_shell,
};

/// The layering this process's display offers. GTK must be initialised.
CoverLayering cover_layering_of_display();

/// One line for the log saying how covers lie on this display.
std::string describe_cover_layering(CoverLayering layering);

/// Places a window that is made but not yet shown: full screen on the
/// request's display, or at its placement when it has one. A full-screen
/// cover holds the keyboard while it is up, since every cover page has a
/// field to type into (an appeal, a check-in note, a mission, a login) and
/// keys must not go on to the application it covers; a card takes it only
/// when it asks to be typed into, and on the overlay layer gives it back for
/// a click elsewhere. Answers
/// whether the window should be presented (asked for focus) once shown.
/// GTK thread only.
bool place_cover_window(GtkWindow* window, const CoverWindowRequest& request,
                        CoverLayering layering);

}  // namespace orbitkeeper
