#include "os/linux/wifi_networkmanager.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <set>

#include "os/linux/dbus_connection.h"
#include "os/linux/dbus_subscriptions.h"
#include "os/linux/glib_loop_thread.h"
#include "os/linux/wifi_nmcli.h"

namespace orbitkeeper {

namespace {

constexpr const char* NM = "org.freedesktop.NetworkManager";
constexpr const char* NM_PATH = "/org/freedesktop/NetworkManager";
constexpr const char* ACTIVE_CONNECTION = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* ACCESS_POINT = "org.freedesktop.NetworkManager.AccessPoint";
constexpr guint32 ACTIVATED = 2;  // NM_ACTIVE_CONNECTION_STATE_ACTIVATED
constexpr auto WATCH_START = std::chrono::seconds(5);

// The properties whose change may change the network: which connections are
// active, their state and access point, and an access point's name. Signal
// strength and the rest change all the time and are ignored.
bool may_change_network(const std::string& interface, GVariant* changed) {
  static const std::set<std::pair<std::string, std::string>> WATCHED = {
      {NM, "ActiveConnections"},
      {ACTIVE_CONNECTION, "State"},
      {ACTIVE_CONNECTION, "SpecificObject"},
      {"org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint"},
      {ACCESS_POINT, "Ssid"},
  };
  GVariantIter iter;
  g_variant_iter_init(&iter, changed);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  bool watched = false;
  while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
    if (WATCHED.count({interface, name}) != 0) watched = true;
  }
  return watched;
}

std::string text_of(const VariantPtr& value, const GVariantType* type) {
  if (!value || !g_variant_is_of_type(value.get(), type)) return "";
  return g_variant_get_string(value.get(), nullptr);
}

// The name of the access point of the activated Wi-Fi connection; nullopt
// when none is activated; unknown when NetworkManager does not answer.
WifiReading read_network(GDBusConnection* bus) {
  VariantPtr active = get_property(bus, NM, NM_PATH, NM, "ActiveConnections");
  if (!active || !g_variant_is_of_type(active.get(), G_VARIANT_TYPE("ao"))) {
    return WifiReading::unknown();
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, active.get());
  const gchar* path = nullptr;
  while (g_variant_iter_loop(&iter, "&o", &path)) {
    // A connection that went away while we read is simply not the network.
    if (text_of(get_property(bus, NM, path, ACTIVE_CONNECTION, "Type"), G_VARIANT_TYPE_STRING) !=
        "802-11-wireless") {
      continue;
    }
    VariantPtr state = get_property(bus, NM, path, ACTIVE_CONNECTION, "State");
    if (!state || !g_variant_is_of_type(state.get(), G_VARIANT_TYPE_UINT32) ||
        g_variant_get_uint32(state.get()) != ACTIVATED) {
      continue;
    }
    const std::string access_point = text_of(
        get_property(bus, NM, path, ACTIVE_CONNECTION, "SpecificObject"), G_VARIANT_TYPE_OBJECT_PATH);
    if (access_point.empty() || access_point == "/") continue;
    VariantPtr ssid = get_property(bus, NM, access_point.c_str(), ACCESS_POINT, "Ssid");
    if (!ssid || !g_variant_is_of_type(ssid.get(), G_VARIANT_TYPE_BYTESTRING)) continue;
    gsize size = 0;
    const void* bytes = g_variant_get_fixed_array(ssid.get(), &size, 1);
    // A hidden network's access point has no name to match a rule with.
    if (size > 0) return WifiReading::network(std::string(static_cast<const char*>(bytes), size));
  }
  return WifiReading::network(std::nullopt);
}

class NetworkManagerWifiProbe final : public WifiProbe {
 public:
  explicit NetworkManagerWifiProbe(ConnectionPtr bus) : bus_(std::move(bus)) {}

  bool start() {
    return watch_.start(
        "wifi-watch", [this] { return listen(); }, [this] { unlisten(); }, WATCH_START);
  }

  WifiReading current_ssid() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return reading_;
  }

  bool watch_changes(std::function<void()> on_change) override {
    std::lock_guard<std::mutex> lock(mutex_);
    on_change_ = std::move(on_change);
    return true;
  }

 private:
  bool listen() {
    subscriptions_.add(bus_.get(), NM, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr);
    // NetworkManager stopping or starting again.
    subscriptions_.add(bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                       "/org/freedesktop/DBus", NM);
    flush_to_bus(bus_.get());
    refresh();
    return true;
  }

  void unlisten() { subscriptions_.clear(); }

  void handle(const std::string& member, GVariant* parameters) {
    if (member == "NameOwnerChanged") {
      refresh();
    } else if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
      const gchar* interface = nullptr;
      GVariant* changed = nullptr;
      g_variant_get(parameters, "(&s@a{sv}as)", &interface, &changed, nullptr);
      const bool relevant = may_change_network(interface, changed);
      g_variant_unref(changed);
      if (relevant) refresh();
    }
  }

  void refresh() {
    const WifiReading now = read_network(bus_.get());
    std::function<void()> on_change;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (now == reading_) return;
      reading_ = now;
      on_change = on_change_;
    }
    if (!on_change) return;
    try {
      on_change();
    } catch (const std::exception&) {
      // The caller's trouble; the watch goes on.
    }
  }

  ConnectionPtr bus_;
  std::mutex mutex_;
  WifiReading reading_;  // unknown until NetworkManager first answers
  std::function<void()> on_change_;
  SignalSubscriptions subscriptions_{  // watch thread only
      [this](const std::string& member, GVariant* parameters) { handle(member, parameters); }};
  // Last, so the thread ends before anything it uses goes.
  GlibLoopThread watch_;
};

}  // namespace

std::shared_ptr<WifiProbe> make_networkmanager_wifi_probe() {
  std::string failure;
  ConnectionPtr bus = open_bus(G_BUS_TYPE_SYSTEM, failure);
  if (!bus || !name_has_owner(bus.get(), NM)) return nullptr;
  auto probe = std::make_shared<NetworkManagerWifiProbe>(std::move(bus));
  if (!probe->start()) return nullptr;
  return probe;
}

std::shared_ptr<WifiProbe> make_wifi_probe() {
  if (std::shared_ptr<WifiProbe> probe = make_networkmanager_wifi_probe()) return probe;
  return make_nmcli_wifi_probe();
}

}  // namespace orbitkeeper
