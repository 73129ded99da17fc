#include "os/linux/power_logind.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>

#include "os/linux/dbus_connection.h"
#include "os/linux/dbus_subscriptions.h"
#include "os/linux/glib_loop_thread.h"

namespace orbitkeeper {

namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* SESSION = "org.freedesktop.login1.Session";
constexpr const char* USER = "org.freedesktop.login1.User";

std::string path_in(const VariantPtr& reply) {
  if (!reply) return "";
  const gchar* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  return path;
}

VariantPtr ask_manager(GDBusConnection* bus, const char* method, GVariant* parameters,
                       std::string& failure) {
  return call_method(bus, LOGIND, LOGIND_PATH, MANAGER, method, parameters, G_VARIANT_TYPE("(o)"),
                     &failure);
}

// The session this agent belongs to: the one holding its process; outside any
// session (a user service), the one XDG_SESSION_ID names, else the user's
// display session. "" with the reason in failure when there is none.
std::string find_session(GDBusConnection* bus, std::string& failure) {
  std::string path = path_in(
      ask_manager(bus, "GetSessionByPID", g_variant_new("(u)", guint32(getpid())), failure));
  if (!path.empty()) return path;
  if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
    path = path_in(ask_manager(bus, "GetSession", g_variant_new("(s)", id), failure));
    if (!path.empty()) return path;
  }
  const std::string user =
      path_in(ask_manager(bus, "GetUser", g_variant_new("(u)", guint32(getuid())), failure));
  if (user.empty()) return "";
  VariantPtr display = get_property(bus, LOGIND, user.c_str(), USER, "Display");
  if (display && g_variant_is_of_type(display.get(), G_VARIANT_TYPE("(so)"))) {
    const gchar* id = nullptr;
    const gchar* display_path = nullptr;
    g_variant_get(display.get(), "(&s&o)", &id, &display_path);
    if (std::string(display_path) != "/") return display_path;
  }
  failure = "this user has no session";
  return "";
}

class LogindPowerListener final : public PowerListener {
 public:
  LogindPowerListener(LogFn log, PowerHandlers handlers, ConnectionPtr bus)
      : log_(std::move(log)), handlers_(std::move(handlers)), bus_(std::move(bus)) {}

  bool start() override {
    return thread_.start(
        "power-listener", [this] { return subscribe(); }, [this] { unsubscribe(); },
        std::chrono::seconds(POWER_LISTENER_START_SECONDS));
  }
  void stop() override { thread_.stop(); }

 private:
  bool subscribe() {
    listen(MANAGER, "PrepareForSleep", LOGIND_PATH, nullptr);
    std::string failure;
    const std::string session = find_session(bus_.get(), failure);
    if (session.empty()) {
      write_log("power: lock/unlock notifications unavailable (" + failure + ")");
    } else {
      listen(SESSION, "Lock", session.c_str(), nullptr);
      listen(SESSION, "Unlock", session.c_str(), nullptr);
      // Lockers report through LockedHint; the Lock and Unlock signals are
      // requests that not every desktop sends, so both count.
      listen("org.freedesktop.DBus.Properties", "PropertiesChanged", session.c_str(), SESSION);
      VariantPtr hint = get_property(bus_.get(), LOGIND, session.c_str(), SESSION, "LockedHint");
      if (hint && g_variant_is_of_type(hint.get(), G_VARIANT_TYPE_BOOLEAN)) {
        locked_ = g_variant_get_boolean(hint.get());
      }
    }
    flush_to_bus(bus_.get());
    return true;
  }

  void listen(const char* interface, const char* member, const char* path, const char* arg0) {
    subscriptions_.add(bus_.get(), LOGIND, interface, member, path, arg0);
  }

  void unsubscribe() { subscriptions_.clear(); }

  void handle(const std::string& member, GVariant* parameters) {
    if (member == "PrepareForSleep" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      gboolean sleeping = FALSE;
      g_variant_get(parameters, "(b)", &sleeping);
      if (sleeping) {
        write_log("power: machine is going to sleep");
        fire("suspend", handlers_.on_suspend);
      } else {
        write_log("power: machine resumed");
        fire("resume", handlers_.on_resume);
      }
    } else if (member == "Lock") {
      lock_state(true);
    } else if (member == "Unlock") {
      lock_state(false);
    } else if (member == "PropertiesChanged" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
      GVariant* changed = g_variant_get_child_value(parameters, 1);
      gboolean hint = FALSE;
      if (g_variant_lookup(changed, "LockedHint", "b", &hint)) lock_state(hint);
      g_variant_unref(changed);
    }
  }

  // A lock is often reported twice (the request and the locker's hint):
  // only a change of state is an event.
  void lock_state(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    if (locked) {
      fire("lock", handlers_.on_lock);
    } else {
      fire("unlock", handlers_.on_unlock);
    }
  }

  // A failing handler costs its one event and never the listener.
  void fire(const std::string& name, const std::function<void()>& handler) {
    if (!handler) return;
    try {
      handler();
    } catch (const std::exception& e) {
      write_log("power: " + name + " handler failed: " + e.what());
    } catch (...) {
      write_log("power: " + name + " handler failed: unknown error");
    }
  }

  void write_log(const std::string& line) {
    if (log_) log_(line);
  }

  LogFn log_;
  PowerHandlers handlers_;
  ConnectionPtr bus_;
  SignalSubscriptions subscriptions_{  // listener thread only
      [this](const std::string& member, GVariant* parameters) { handle(member, parameters); }};
  std::optional<bool> locked_;        // listener thread only
  // Last, so the thread ends before anything it uses goes.
  GlibLoopThread thread_;
};

}  // namespace

std::unique_ptr<PowerListener> make_power_listener(LogFn log, PowerHandlers handlers,
                                                   std::string& failure) {
  ConnectionPtr bus = open_bus(G_BUS_TYPE_SYSTEM, failure);
  if (!bus) {
    failure = "no system bus: " + failure;
    return nullptr;
  }
  if (!name_has_owner(bus.get(), LOGIND)) {
    failure = "logind is not on the system bus";
    return nullptr;
  }
  return std::make_unique<LogindPowerListener>(std::move(log), std::move(handlers), std::move(bus));
}

}  // namespace orbitkeeper
