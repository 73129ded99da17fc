#include "os/linux/dbus_connection.h"

#include <cstdlib>
#include <filesystem>

namespace orbitkeeper {

namespace {

std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime != nullptr && *runtime != '\0' &&
         std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

ConnectionPtr open_bus(GBusType bus_type, std::string& failure) {
  if (bus_type == G_BUS_TYPE_SESSION && !session_bus_known()) {
    failure = "no session bus";
    return nullptr;
  }
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(bus_type, nullptr, &error);
  if (address == nullptr) {
    failure = error_text(error);
    return nullptr;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) {
    failure = error_text(error);
    return nullptr;
  }
  return ConnectionPtr(bus);
}

GDBusConnection* reconnected(ConnectionPtr& bus, GBusType bus_type) {
  if (bus && !g_dbus_connection_is_closed(bus.get())) return bus.get();
  std::string failure;
  bus = open_bus(bus_type, failure);
  return bus.get();
}

VariantPtr call_method(GDBusConnection* bus, const char* service, const char* path,
                       const char* interface, const char* method, GVariant* parameters,
                       const GVariantType* reply_type, std::string* failure, GDBusCallFlags flags,
                       int timeout_ms) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, parameters,
                                                reply_type, flags, timeout_ms, nullptr, &error);
  if (reply == nullptr) {
    std::string text = error_text(error);
    if (failure != nullptr) *failure = std::move(text);
  }
  return VariantPtr(reply);
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
  VariantPtr reply = call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                 G_VARIANT_TYPE("(b)"));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

VariantPtr get_property(GDBusConnection* bus, const char* service, const char* path,
                        const char* interface, const char* name) {
  VariantPtr reply = call_method(bus, service, path, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return VariantPtr(value);
}

void flush_to_bus(GDBusConnection* bus) {
  // The bus handles one connection's messages in order, so the answer to a
  // call comes after every earlier AddMatch took effect.
  call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
              nullptr, G_VARIANT_TYPE("(s)"));
}

}  // namespace orbitkeeper
