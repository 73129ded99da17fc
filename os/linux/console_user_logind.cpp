// The console user from logind: seat0's active session and its user name,
// read over the system bus. Only a session of class "user" counts: at the
// sign-in screen seat0's active session is the greeter's (class "greeter",
// user gdm or lightdm), which has no agent to keep.

#include "os/linux/dbus_connection.h"
#include "watchdog/console_user.h"

namespace orbitkeeper {

namespace {
constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* SEAT0_PATH = "/org/freedesktop/login1/seat/seat0";
}  // namespace

std::optional<std::string> console_user(std::string& failure) {
  ConnectionPtr bus = open_bus(G_BUS_TYPE_SYSTEM, failure);
  if (!bus) return std::nullopt;
  VariantPtr session = get_property(bus.get(), LOGIND, SEAT0_PATH, "org.freedesktop.login1.Seat",
                                    "ActiveSession");
  if (!session || !g_variant_is_of_type(session.get(), G_VARIANT_TYPE("(so)"))) {
    if (!name_has_owner(bus.get(), LOGIND)) failure = "logind is not on the system bus";
    return std::nullopt;  // no seat0 or no active session on it
  }
  const gchar* id = nullptr;
  const gchar* path = nullptr;
  g_variant_get(session.get(), "(&s&o)", &id, &path);
  if (id == nullptr || *id == '\0') return std::nullopt;
  VariantPtr kind = get_property(bus.get(), LOGIND, path, "org.freedesktop.login1.Session", "Class");
  if (!kind || !g_variant_is_of_type(kind.get(), G_VARIANT_TYPE_STRING) ||
      std::string(g_variant_get_string(kind.get(), nullptr)) != "user") {
    return std::nullopt;
  }
  VariantPtr name = get_property(bus.get(), LOGIND, path, "org.freedesktop.login1.Session", "Name");
  if (!name || !g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)) {
    failure = std::string("no user name for session ") + id;
    return std::nullopt;
  }
  std::string user = g_variant_get_string(name.get(), nullptr);
  if (user.empty()) return std::nullopt;
  return user;
}

}  // namespace orbitkeeper
