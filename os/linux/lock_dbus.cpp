#include "os/linux/lock_dbus.h"

#include <gio/gio.h>

#include <string>

namespace orbitkeeper {

namespace {

// The first boolean in a reply of type (b) or (v) holding a boolean; false
// for anything else.
bool boolean_reply(GVariant* reply) {
  if (reply == nullptr) return false;
  bool value = false;
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
    gboolean b = FALSE;
    g_variant_get(reply, "(b)", &b);
    value = b;
  } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) value = g_variant_get_boolean(inner);
    g_variant_unref(inner);
  }
  g_variant_unref(reply);
  return value;
}

bool ask(GDBusConnection* bus, const char* service, const char* path, const char* interface,
         const char* method, GVariant* parameters) {
  if (bus == nullptr) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, parameters,
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                LOCK_CALL_TIMEOUT_MS, nullptr, nullptr);
  return boolean_reply(reply);
}

}  // namespace

DbusLockProbe::DbusLockProbe(std::unique_ptr<LockProbe> display_saver)
    : display_saver_(std::move(display_saver)) {}

LockSignals DbusLockProbe::lock_signals() {
  std::lock_guard<std::mutex> lock(mutex_);
  LockSignals signals;
  signals.screen_saver_on = display_saver_ && display_saver_->lock_signals().screen_saver_on;
  signals.lock_claimed =
      ask(reconnected(session_bus_, G_BUS_TYPE_SESSION), "org.freedesktop.ScreenSaver",
          "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetActive", nullptr) ||
      // "auto" is the caller's session, or its user's display session when the
      // agent runs outside one (as a user service).
      ask(reconnected(system_bus_, G_BUS_TYPE_SYSTEM), "org.freedesktop.login1",
          "/org/freedesktop/login1/session/auto", "org.freedesktop.DBus.Properties", "Get",
          g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"));
  return signals;
}

}  // namespace orbitkeeper
