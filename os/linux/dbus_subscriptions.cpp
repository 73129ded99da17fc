#include "os/linux/dbus_subscriptions.h"

#include <utility>

namespace orbitkeeper {

SignalSubscriptions::SignalSubscriptions(Receiver receiver) : receiver_(std::move(receiver)) {}

SignalSubscriptions::~SignalSubscriptions() { clear(); }

void SignalSubscriptions::add(GDBusConnection* bus, const char* sender, const char* interface,
                              const char* member, const char* path, const char* arg0) {
  if (!bus_) bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
  ids_.push_back(g_dbus_connection_signal_subscribe(bus_.get(), sender, interface, member, path, arg0,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, deliver, this, nullptr));
}

void SignalSubscriptions::clear() {
  for (guint id : ids_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
  ids_.clear();
}

void SignalSubscriptions::deliver(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* member, GVariant* parameters, gpointer self) {
  static_cast<SignalSubscriptions*>(self)->receiver_(member, parameters);
}

}  // namespace orbitkeeper
