#include "os/linux/cover_placement_gtk.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace orbitkeeper {

namespace {

// The index of the monitor with exactly this rectangle, or -1. GDK gives
// monitor rectangles in the same logical desktop coordinates as DisplayInfo
// on both backends.
int monitor_index(const DisplayInfo& display) {
  GdkDisplay* gdk = gdk_display_get_default();
  const int count = gdk != nullptr ? gdk_display_get_n_monitors(gdk) : 0;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk, i), &area);
    if (area.x == display.x && area.y == display.y && area.width == display.width &&
        area.height == display.height) {
      return i;
    }
  }
  return -1;
}

void make_full_screen(GtkWindow* window, const std::optional<DisplayInfo>& display) {
  int monitor = -1;
  if (display) {
    // Placed on its display first, so a window manager that ignores the
    // monitor request still makes it full screen there. A Wayland compositor
    // ignores the move and honours the monitor.
    gtk_window_move(window, display->x, display->y);
    gtk_window_set_default_size(window, display->width, display->height);
    monitor = monitor_index(*display);
  }
  if (monitor >= 0) {
    gtk_window_fullscreen_on_monitor(window, gdk_screen_get_default(), monitor);
  } else {
    gtk_window_fullscreen(window);
  }
}

void place_card(GtkWindow* window, const WindowPlacement& placement) {
  gtk_window_set_default_size(window, placement.width, placement.height);
  gtk_window_set_resizable(window, FALSE);
  if (placement.x && placement.y) gtk_window_move(window, *placement.x, *placement.y);
  gtk_window_set_accept_focus(window, placement.takes_focus);
  gtk_window_set_focus_on_map(window, placement.takes_focus);
}

void start_overlay_surface(GtkWindow* window, const char* name_space) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, name_space);
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
}

void layer_cover(GtkWindow* window, const std::optional<DisplayInfo>& display) {
  start_overlay_surface(window, "orbitkeeper-cover");
  // Without a known output the compositor picks one, as it places a window.
  const int monitor = display ? monitor_index(*display) : -1;
  if (monitor >= 0)
    gtk_layer_set_monitor(window, gdk_display_get_monitor(gdk_display_get_default(), monitor));
  for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                                 GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM}) {
    gtk_layer_set_anchor(window, edge, TRUE);
  }
  // -1: the whole output, over the space panels keep for themselves.
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

void layer_card(GtkWindow* window, const WindowPlacement& placement) {
  start_overlay_surface(window, "orbitkeeper-card");
  gtk_window_set_default_size(window, placement.width, placement.height);
  gtk_window_set_resizable(window, FALSE);
  if (placement.x && placement.y) {
    // A layer surface has no position of its own: it is anchored to the
    // corner of the output the placement falls on, at the placement's
    // distance from that corner, so it stays in the corner if the output
    // is resized while it shows.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(),
                                                           *placement.x + placement.width / 2,
                                                           *placement.y + placement.height / 2);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    gtk_layer_set_monitor(window, monitor);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_RIGHT,
                         std::max(0, area.x + area.width - (*placement.x + placement.width)));
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_BOTTOM,
                         std::max(0, area.y + area.height - (*placement.y + placement.height)));
  }
  // A warning card never takes the keyboard. One that asks to be typed into
  // is on demand (layer shell 4), the protocol's mode for a surface the
  // person focuses and leaves as they would a window, not one that holds
  // the keyboard until it goes; sway gives it the keyboard as it maps, as
  // X11 does. Without on demand it cannot be typed into, but still answers
  // its buttons.
  const bool on_demand = placement.takes_focus && gtk_layer_get_protocol_version() >= 4;
  gtk_layer_set_keyboard_mode(window, on_demand ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                                : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

}  // namespace

CoverLayering cover_layering_of_display() {
  // False on X11, and on Wayland compositors without wlr-layer-shell.
  return gtk_layer_is_supported() ? CoverLayering::layer_shell : CoverLayering::window_manager;
}

std::string describe_cover_layering(CoverLayering layering) {
  if (layering == CoverLayering::layer_shell) {
    return "cover: windows lie on the compositor's overlay layer (wlr-layer-shell " +
           std::to_string(gtk_layer_get_protocol_version()) + ")";
  }
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
    return "cover: the compositor offers no layer shell: covers are full-screen windows, "
           "which a person can switch away from, and cards go where the compositor puts them";
  }
  return "cover: full-screen X11 windows kept above";
}

bool place_cover_window(GtkWindow* window, const CoverWindowRequest& request,
                        CoverLayering layering) {
  if (layering == CoverLayering::layer_shell) {
    if (request.placement) {
      layer_card(window, *request.placement);
    } else {
      layer_cover(window, request.display);
    }
    // The keyboard mode says it all; presenting a layer surface asks for nothing more.
    return false;
  }
  if (request.placement) {
    place_card(window, *request.placement);
    // A window that must not take the keyboard is only shown: presenting it
    // would ask the window manager for focus.
    return request.placement->takes_focus;
  }
  make_full_screen(window, request.display);
  return true;
}

}  // namespace orbitkeeper
