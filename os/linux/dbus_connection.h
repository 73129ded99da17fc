#pragma once
// What the D-Bus adapters share: a connection of their own to a bus, owned
// references to GLib objects, and the few plain calls they all make.

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

namespace orbitkeeper {

/// The longest a D-Bus adapter waits for one answer from a service.
inline constexpr int DBUS_CALL_TIMEOUT_MS = 2000;

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value != nullptr) g_variant_unref(value);
  }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

/// Whether a session bus can be reached without starting one: an address in
/// the environment or the per-user socket. GLib would otherwise try to launch
/// a bus through X11 autolaunch.
bool session_bus_known();

/// A connection of the caller's own to the system or session bus, or nullptr
/// with the reason in failure. Never GLib's shared connection: that one ends
/// the whole process when the bus goes away, and outlives a test's private bus.
ConnectionPtr open_bus(GBusType bus_type, std::string& failure);

/// The connection held in bus, opened again when there is none yet or the
/// bus went away; nullptr when the bus cannot be reached now. For adapters
/// that ask a service on each call and must outlive a restarted bus.
GDBusConnection* reconnected(ConnectionPtr& bus, GBusType bus_type);

/// Whether the well-known name has an owner on the bus now.
bool name_has_owner(GDBusConnection* bus, const char* name);

/// A method call that waits at most timeout_ms and, unless flags say
/// otherwise, never starts a service. Takes parameters (a floating reference
/// is sunk). nullptr with the failure's text when it got no answer of
/// reply_type.
VariantPtr call_method(GDBusConnection* bus, const char* service, const char* path,
                       const char* interface, const char* method, GVariant* parameters,
                       const GVariantType* reply_type, std::string* failure = nullptr,
                       GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NO_AUTO_START,
                       int timeout_ms = DBUS_CALL_TIMEOUT_MS);

/// One property's value (the variant's content), or nullptr.
VariantPtr get_property(GDBusConnection* bus, const char* service, const char* path,
                        const char* interface, const char* name);

/// Waits until the bus has handled every message this connection sent before,
/// match rules included: a signal subscribed before this returns reaches us.
void flush_to_bus(GDBusConnection* bus);

}  // namespace orbitkeeper
