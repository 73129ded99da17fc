#include "os/linux/idle_logind.h"

#include <time.h>

#include <algorithm>

namespace orbitkeeper {

namespace {

constexpr const char* IDLE_HINT_SERVICE = "org.freedesktop.login1";
// "auto" is the caller's session, or its user's display session when the
// agent runs outside one (as a user service).
constexpr const char* IDLE_HINT_SESSION = "/org/freedesktop/login1/session/auto";
constexpr const char* IDLE_HINT_INTERFACE = "org.freedesktop.login1.Session";

// One property of the session, of the given type, or nullptr.
VariantPtr idle_hint_property(GDBusConnection* bus, const char* name, const GVariantType* type) {
  VariantPtr reply =
      call_method(bus, IDLE_HINT_SERVICE, IDLE_HINT_SESSION, "org.freedesktop.DBus.Properties",
                  "Get", g_variant_new("(ss)", IDLE_HINT_INTERFACE, name), G_VARIANT_TYPE("(v)"),
                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, IDLE_CALL_TIMEOUT_MS);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  VariantPtr owned(value);
  if (!g_variant_is_of_type(value, type)) return nullptr;
  return owned;
}

// logind stamps its hints with CLOCK_MONOTONIC, which stops during suspend,
// so the agent's own monotonic clock (which does not) would not compare.
double logind_monotonic_now_s() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::optional<double> LogindIdleProbe::seconds_since_input() {
  std::lock_guard<std::mutex> lock(mutex_);
  GDBusConnection* bus = reconnected(system_bus_, G_BUS_TYPE_SYSTEM);
  if (bus == nullptr) return std::nullopt;
  const VariantPtr hint = idle_hint_property(bus, "IdleHint", G_VARIANT_TYPE_BOOLEAN);
  if (!hint) return std::nullopt;
  if (!g_variant_get_boolean(hint.get())) return 0.0;
  const VariantPtr since = idle_hint_property(bus, "IdleSinceHintMonotonic", G_VARIANT_TYPE_UINT64);
  if (!since) return std::nullopt;
  // Never below 0, whatever stamp the service gives.
  const double since_s = static_cast<double>(g_variant_get_uint64(since.get())) / 1e6;
  return std::max(0.0, logind_monotonic_now_s() - since_s);
}

}  // namespace orbitkeeper
