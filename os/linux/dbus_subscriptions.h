#pragma once
// The signal subscriptions one D-Bus listener holds. GDBus delivers a signal
// on the main context that was the thread's default when it was subscribed,
// so a listener adds and drops them on its own loop thread (in the setup and
// teardown it hands GlibLoopThread); then no signal reaches it once the
// thread has ended.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

class SignalSubscriptions {
 public:
  /// Receives every subscribed signal's member name and parameters, on the
  /// thread whose main context subscribed it.
  using Receiver = std::function<void(const std::string& member, GVariant* parameters)>;

  explicit SignalSubscriptions(Receiver receiver);
  /// Drops whatever is still subscribed.
  ~SignalSubscriptions();
  SignalSubscriptions(const SignalSubscriptions&) = delete;
  SignalSubscriptions& operator=(const SignalSubscriptions&) = delete;

  /// Subscribes to signals on bus; a null sender, interface, member, path or
  /// arg0 matches any. Every call of one set uses the same bus.
  void add(GDBusConnection* bus, const char* sender, const char* interface, const char* member,
           const char* path, const char* arg0 = nullptr);
  /// Unsubscribes all, on the thread that subscribed them (the teardown on a
  /// loop thread, whose loop has ended, so nothing queued is delivered later).
  void clear();

 private:
  static void deliver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                      GVariant* parameters, gpointer self);

  Receiver receiver_;
  ConnectionPtr bus_;  // a reference of our own, so clearing never outlives the connection
  std::vector<guint> ids_;
};

}  // namespace orbitkeeper
