#include "os/linux/location_geoclue.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "os/linux/dbus_connection.h"
#include "os/linux/dbus_subscriptions.h"

namespace orbitkeeper {

namespace {

LocationReadResult failed(std::string text) { return {std::nullopt, std::move(text)}; }

constexpr const char* GEOCLUE_SERVICE = "org.freedesktop.GeoClue2";
constexpr const char* MANAGER_PATH = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* MANAGER_IFACE = "org.freedesktop.GeoClue2.Manager";
constexpr const char* CLIENT_IFACE = "org.freedesktop.GeoClue2.Client";
constexpr const char* LOCATION_IFACE = "org.freedesktop.GeoClue2.Location";

// When one read's budget runs out. Every call of a read waits only for what
// is left of it: Start in particular does not answer while the desktop asks
// the person whether the agent may know the position, which can take many
// seconds, and a read cut short there would fail and set off the provider's
// long back-off.
using Deadline = std::chrono::steady_clock::time_point;

int milliseconds_left(Deadline deadline) {
  // Rounded up, and one more: a call that runs out must end after the
  // deadline, or its time-out would read as some other failure.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count() + 1;
  // Never -1, which GLib reads as its default of 25 s: a spent budget waits 1 ms.
  return static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
}

// One call to GeoClue; its failure as the sentence a person reads. GeoClue
// is started by the bus on first use, so calls may start it.
VariantPtr call(GDBusConnection* bus, const std::string& path, const char* iface,
                const char* method, GVariant* args, const char* reply_type, Deadline deadline,
                std::string& failure) {
  std::string raw;
  VariantPtr reply = call_method(bus, GEOCLUE_SERVICE, path.c_str(), iface, method, args,
                                 reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr, &raw,
                                 G_DBUS_CALL_FLAGS_NONE, milliseconds_left(deadline));
  if (!reply) {
    // A call cut short by the read's budget is the read timing out.
    failure = std::chrono::steady_clock::now() >= deadline ? "timed out waiting for a fix"
                                                           : geoclue_failure_text(raw);
  }
  return reply;
}

bool set_property(GDBusConnection* bus, const std::string& client, const char* name,
                  GVariant* value, Deadline deadline, std::string& failure) {
  return call(bus, client, "org.freedesktop.DBus.Properties", "Set",
              g_variant_new("(ssv)", CLIENT_IFACE, name, value), nullptr, deadline,
              failure) != nullptr;
}

// The announced location, read whole; the measurement time is GeoClue's
// Timestamp (seconds and microseconds), absent when it is zero.
std::optional<LocationReading> location_at(GDBusConnection* bus, const std::string& path,
                                           Deadline deadline, std::string& failure) {
  VariantPtr all = call(bus, path, "org.freedesktop.DBus.Properties", "GetAll",
                        g_variant_new("(s)", LOCATION_IFACE), "(a{sv})", deadline, failure);
  if (!all) return std::nullopt;
  VariantPtr props(g_variant_get_child_value(all.get(), 0));
  LocationReading reading;
  bool lat = g_variant_lookup(props.get(), "Latitude", "d", &reading.fix.lat);
  bool lng = g_variant_lookup(props.get(), "Longitude", "d", &reading.fix.lng);
  double accuracy = 0;
  if (g_variant_lookup(props.get(), "Accuracy", "d", &accuracy) && std::isfinite(accuracy) &&
      accuracy > 0) {
    reading.fix.accuracy_m = accuracy;
  }
  guint64 seconds = 0, micros = 0;
  if (g_variant_lookup(props.get(), "Timestamp", "(tt)", &seconds, &micros) && seconds > 0) {
    reading.at = static_cast<double>(seconds) + static_cast<double>(micros) / 1e6;
  }
  if (!lat || !lng || !std::isfinite(reading.fix.lat) || !std::isfinite(reading.fix.lng)) {
    failure = "location read failed: GeoClue announced a location without coordinates";
    return std::nullopt;
  }
  return reading;
}

// Waits on this thread's own main context for the client's LocationUpdated.
class UpdateWait {
 public:
  UpdateWait(GDBusConnection* bus, GMainContext* context, const std::string& client)
      : context_(context) {
    subscription_.add(bus, GEOCLUE_SERVICE, CLIENT_IFACE, "LocationUpdated", client.c_str());
  }

  /// The new location's path, or empty when the time ran out first.
  std::string wait(Deadline deadline) {
    while (path_.empty() && std::chrono::steady_clock::now() < deadline) {
      // A short timer wakes the iteration so the deadline is noticed.
      GSource* tick = g_timeout_source_new(100);
      g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context_);
      g_main_context_iteration(context_, TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    return path_;
  }

 private:
  void updated(GVariant* parameters) {
    const gchar* newer = nullptr;
    g_variant_get(parameters, "(&o&o)", nullptr, &newer);
    if (newer != nullptr && std::string(newer) != "/") path_ = newer;
  }

  GMainContext* context_;
  std::string path_;
  SignalSubscriptions subscription_{
      [this](const std::string&, GVariant* parameters) { updated(parameters); }};
};


}  // namespace

std::string geoclue_failure_text(const std::string& failure) {
  // GLib words a service's refusal as "GDBus.Error:<error name>: <message>".
  std::string error_name, message = failure;
  constexpr std::string_view REMOTE = "GDBus.Error:";
  if (failure.starts_with(REMOTE)) {
    const auto colon = failure.find(": ", REMOTE.size());
    error_name = failure.substr(REMOTE.size(), colon - REMOTE.size());
    message = colon == std::string::npos ? "" : failure.substr(colon + 2);
  }
  if (error_name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      error_name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      error_name == "org.freedesktop.DBus.Error.Spawn.ServiceNotFound") {
    return "the geolocation interface is unavailable: GeoClue is not installed or not running "
           "(" + message + ")";
  }
  if (error_name == "org.freedesktop.DBus.Error.AccessDenied") {
    // GeoClue says "Geolocation disabled for UID …" when location services
    // are off for the user, and "'…' disallowed, no agent for UID …" when
    // neither its configuration nor the desktop's agent lets the agent in.
    if (message.find("disabled") != std::string::npos) {
      return "location services are turned off for this PC — switch on Location Services in the "
             "desktop's privacy settings";
    }
    return "location permission denied — allow Orbitkeeper in Settings > Privacy > Location "
           "Services, or in GeoClue's configuration (/etc/geoclue/geoclue.conf)";
  }
  return "location read failed: " + message;
}

GeoclueLocationReader::GeoclueLocationReader(std::string desktop_id)
    : desktop_id_(std::move(desktop_id)) {}

std::shared_ptr<LocationReader> make_location_reader() {
  return std::make_shared<GeoclueLocationReader>();
}

LocationReadResult GeoclueLocationReader::read_fix_once(double timeout_seconds) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  LocationReadResult result = read_on_context(context, timeout_seconds);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return result;
}

LocationReadResult GeoclueLocationReader::read_on_context(GMainContext* context,
                                                          double timeout_seconds) {
  const Deadline deadline =
      std::chrono::steady_clock::now() +
      std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000));
  std::string failure;
  ConnectionPtr bus = open_bus(G_BUS_TYPE_SYSTEM, failure);
  if (!bus) return failed("the geolocation interface is unavailable: no system bus (" + failure + ")");
  VariantPtr client_reply =
      call(bus.get(), MANAGER_PATH, MANAGER_IFACE, "GetClient", nullptr, "(o)", deadline, failure);
  if (!client_reply) return failed(failure);
  const gchar* path = nullptr;
  g_variant_get(client_reply.get(), "(&o)", &path);
  const std::string client = path;
  if (!set_property(bus.get(), client, "DesktopId", g_variant_new_string(desktop_id_.c_str()),
                    deadline, failure) ||
      !set_property(bus.get(), client, "RequestedAccuracyLevel",
                    g_variant_new_uint32(GEOCLUE_ACCURACY_EXACT), deadline, failure)) {
    return failed(failure);
  }
  // Subscribed before Start: GeoClue announces a position it already has at once.
  UpdateWait update(bus.get(), context, client);
  flush_to_bus(bus.get());
  if (!call(bus.get(), client, CLIENT_IFACE, "Start", nullptr, nullptr, deadline, failure)) {
    return failed(failure);
  }
  LocationReadResult result;
  const std::string location = update.wait(deadline);
  if (location.empty()) {
    result.error = "timed out waiting for a fix";
  } else if (auto reading = location_at(bus.get(), location, deadline, failure)) {
    result.reading = reading;
  } else {
    result.error = failure;
  }
  // Stopping is tidying up after the read, with a short wait of its own.
  std::string ignored;
  call(bus.get(), client, CLIENT_IFACE, "Stop", nullptr, nullptr,
       std::chrono::steady_clock::now() + std::chrono::milliseconds(DBUS_CALL_TIMEOUT_MS), ignored);
  return result;
}

}  // namespace orbitkeeper
