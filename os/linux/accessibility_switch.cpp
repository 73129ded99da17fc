#include "os/linux/accessibility_switch.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

namespace {

constexpr const char* A11Y_BUS = "org.a11y.Bus";
constexpr const char* A11Y_PATH = "/org/a11y/bus";
constexpr const char* A11Y_STATUS = "org.a11y.Status";
// The launcher may have to be started by the bus first.
constexpr int A11Y_CALL_TIMEOUT_MS = 5000;

void log_refusal(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LogFn> log(static_cast<LogFn*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) g_variant_unref(reply);
  if (error == nullptr) return;
  if (*log) {
    (*log)(std::string("Site detection: the session did not turn accessibility on (") +
           error->message + ") \u2014 browsers may keep their address bars unreadable.");
  }
  g_error_free(error);
}

}  // namespace

void request_session_accessibility(const LogFn& log) {
  if (!session_bus_known()) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  g_dbus_connection_call(bus, A11Y_BUS, A11Y_PATH, "org.freedesktop.DBus.Properties", "Set",
                         g_variant_new("(ssv)", A11Y_STATUS, "IsEnabled", g_variant_new_boolean(TRUE)),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, A11Y_CALL_TIMEOUT_MS, nullptr, log_refusal,
                         new LogFn(log));
  g_object_unref(bus);
}

}  // namespace orbitkeeper
