#include "os/linux/tray_appindicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <map>

#include "os/linux/gtk_main_thread.h"

namespace orbitkeeper {

namespace {

const char* const WATCHER = "org.kde.StatusNotifierWatcher";

/// The session bus, connected before the indicator is made. The indicator
/// asks for the bus and watches the watcher's name at the same time; when the
/// name's answer comes first it builds its watcher proxy on a bus it does not
/// have yet (a GLib critical), and the item never registers. With the bus
/// already connected, the indicator's own request finds it at once. Null,
/// with why_not set, when there is no session bus.
GDBusConnection* connect_session_bus(std::string& why_not) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    why_not = error != nullptr ? error->message : "no session bus";
    if (error != nullptr) g_error_free(error);
  }
  return bus;
}

/// Whether a StatusNotifierWatcher owns its name on the bus; the failure's
/// text when the bus cannot be asked.
bool watcher_present(GDBusConnection* bus, std::string& why_not) {
  if (bus == nullptr) return false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", WATCHER), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (reply == nullptr) {
    why_not = error != nullptr ? error->message : "no answer";
    if (error != nullptr) g_error_free(error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) why_not = std::string("no ") + WATCHER + " on the session bus";
  return owned != FALSE;
}

const char* image_name(TrayImage image) {
  switch (image) {
    case TrayImage::kFlash: return "tray-flash";
    case TrayImage::kWarning: return "tray-warning";
    case TrayImage::kError: return "tray-error";
    case TrayImage::kBase: break;
  }
  return "tray-base";
}

void run_action(GtkMenuItem*, gpointer data) {
  // The action only hands its work over; a failure must not reach GTK.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
  }
}

void free_action(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

/// The toolkit's menu for the rows; the default row, if any, goes to *chosen.
GtkWidget* make_menu(const std::vector<MenuItem>& rows, GtkWidget** chosen) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& row : rows) {
    GtkWidget* item = nullptr;
    if (row.kind == MenuItem::Kind::kSeparator) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(row.label.c_str());
      if (row.kind == MenuItem::Kind::kSubmenu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), make_menu(row.children, chosen));
      } else if (row.enabled && row.action) {
        g_signal_connect_data(item, "activate", G_CALLBACK(run_action), new std::function<void()>(row.action),
                              free_action, GConnectFlags(0));
      }
      gtk_widget_set_sensitive(item, row.enabled);
      if (row.is_default && chosen != nullptr) *chosen = item;
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

class AppIndicatorTrayIcon final : public TrayIcon {
 public:
  AppIndicatorTrayIcon(AppIndicator* indicator, GDBusConnection* bus) : indicator_(indicator), bus_(bus) {}
  ~AppIndicatorTrayIcon() override {
    AppIndicator* indicator = indicator_;
    GDBusConnection* bus = bus_;
    // Both belong to the GTK thread; without a loop they go with the process.
    post_to_gtk_thread([indicator, bus] {
      g_object_unref(indicator);
      if (bus != nullptr) g_object_unref(bus);
    });
  }

  void set_menu(std::vector<MenuItem> menu) override {
    AppIndicator* indicator = indicator_;
    post_to_gtk_thread([indicator, menu = std::move(menu)] { publish(indicator, menu); });
  }
  void set_image(TrayImage image) override {
    AppIndicator* indicator = indicator_;
    post_to_gtk_thread([indicator, image] { app_indicator_set_icon_full(indicator, image_name(image), "Orbitkeeper"); });
  }
  void set_title(const std::string& title) override {
    AppIndicator* indicator = indicator_;
    post_to_gtk_thread([indicator, title] { app_indicator_set_title(indicator, title.c_str()); });
  }

  static void publish(AppIndicator* indicator, const std::vector<MenuItem>& rows) {
    GtkWidget* chosen = nullptr;
    GtkWidget* menu = make_menu(rows, &chosen);
    // The indicator holds the menu; the one it replaces goes with its reference.
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // The library's item offers no Activate method and no ItemIsMenu
    // property, so no shell runs the default item on a primary click: the
    // AppIndicator extension of GNOME Shell opens the menu on a click, Waybar
    // and XFCE's status-notifier plugin take an item without ItemIsMenu for a
    // menu, and KDE Plasma calls Activate, which the library refuses, and
    // shows the menu instead. The menu therefore puts the default item first.
    // A middle click sends SecondaryActivate (GNOME, KDE, Waybar), which runs
    // the default item directly.
    app_indicator_set_secondary_activate_target(indicator, chosen);
  }

 private:
  AppIndicator* const indicator_;
  GDBusConnection* const bus_;  // held so the bus the indicator uses stays connected
};

}  // namespace

std::unique_ptr<TrayIcon> make_appindicator_tray_icon(const TrayIconSpec& spec, const LogFn& log,
                                                      std::string& failure) {
  AppIndicator* indicator = nullptr;
  GDBusConnection* bus = nullptr;
  std::string no_bus;
  const bool ran = call_on_gtk_thread([&] {
    bus = connect_session_bus(no_bus);
    const auto base = spec.images.find(TrayImage::kBase);
    indicator = app_indicator_new(spec.name.c_str(), image_name(spec.image), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (base != spec.images.end()) {
      app_indicator_set_icon_theme_path(indicator, base->second.parent_path().c_str());
      app_indicator_set_icon_full(indicator, image_name(spec.image), spec.name.c_str());
    }
    app_indicator_set_title(indicator, spec.title.c_str());
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    AppIndicatorTrayIcon::publish(indicator, spec.menu);
  });
  if (!ran || indicator == nullptr) {
    failure = "no GTK main loop (no display)";
    return nullptr;
  }
  std::string why_not = no_bus;
  if (!watcher_present(bus, why_not) && log) {
    log("tray: no tray host (" + why_not + "); the icon shows only in an XEmbed system tray");
  }
  return std::make_unique<AppIndicatorTrayIcon>(indicator, bus);
}

}  // namespace orbitkeeper
