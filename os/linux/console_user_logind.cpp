// The console user from logind: seat0's active session and its user name,
// read over the system bus; homes from the password database. Only a session
// of class "user" counts: at the sign-in screen seat0's active session is the
// greeter's (class "greeter", user gdm or lightdm), which has no agent to keep.

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "os/linux/dbus_connection.h"
#include "watchdog/console_user.h"

namespace orbitkeeper {

namespace {
constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* SEAT0_PATH = "/org/freedesktop/login1/seat/seat0";

std::optional<std::string> password_entry(uid_t uid, const char* name, std::string* home) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  int error = name != nullptr ? ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                              : ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || found == nullptr) return std::nullopt;
  if (home != nullptr) *home = entry.pw_dir != nullptr ? entry.pw_dir : "";
  return std::string(entry.pw_name != nullptr ? entry.pw_name : "");
}
}  // namespace

std::optional<std::string> active_seat_user(std::string& failure) {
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

std::optional<std::filesystem::path> home_of(const std::string& user) {
  std::string home;
  if (!password_entry(0, user.c_str(), &home) || home.empty()) return std::nullopt;
  return std::filesystem::path(home);
}

std::string current_user_name() { return password_entry(::geteuid(), nullptr, nullptr).value_or(""); }

}  // namespace orbitkeeper
