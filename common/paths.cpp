/*
 * Resolves every file location from three homes: shipped resources, the user's state folder and
 * the system state folder. The build kind, the managed marker and the environment choose among
 * them. It also implements the small readers for the guard, disable-request and session files.
 * FROZEN is fixed at compile time and decides whether the environment may move folders and where
 * resources come from. is_managed_install depends on system_state_dir, and state_dir depends on
 * both through is_managed_installed_build. The account home and the version are worked out once
 * per process and cached in function statics.
 */
#include "common/paths.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "common/platform.h"

namespace orbitkeeper {

#ifndef ORBITKEEPER_SOURCE_DIR
#error "ORBITKEEPER_SOURCE_DIR must name the source tree"
#endif

#ifdef ORBITKEEPER_FROZEN_BUILD
const bool FROZEN = true;
#else
const bool FROZEN = false;
#endif

namespace {

// A variable set to an empty string comes back empty, and callers treat that as unset.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The home of the user this process runs as, from the password database;
// empty when there is no entry. Looked up once: the process never changes user.
const fs::path& account_home() {
  // Initialised on the first call; a missing account caches an empty path, which sends state_dir
  // to its other choices.
  static const fs::path home = [] {
    auto account = current_user_account();
    return account ? account->home : fs::path();
  }();
  return home;
}

}  // namespace

bool is_managed_installed_build() { return FROZEN && is_managed_install(); }

fs::path resource_dir() {
  if (!FROZEN) return fs::path(ORBITKEEPER_SOURCE_DIR) / "assets";
  // Installed layout: <prefix>/bin/<program> with resources in <prefix>/share/orbitkeeper.
  fs::path exe = executable_path();
  // When the executable path is unknown, the working folder is the fallback.
  if (exe.empty()) return fs::current_path();
  fs::path share = exe.parent_path().parent_path() / "share" / "orbitkeeper";
  std::error_code ec;
  // For example, an executable in /usr/bin looks in /usr/share/orbitkeeper and falls back to
  // /usr/bin when that folder is absent.
  return fs::is_directory(share, ec) ? share : exe.parent_path();
}

fs::path state_dir_in_home() { return state_root_in_home() / "Orbitkeeper"; }

fs::path state_dir() {
  // Order of choices: a managed installed build with a known home uses that home; otherwise a
  // non-empty LOCALAPPDATA; then the platform default.
  if (is_managed_installed_build() && !account_home().empty()) {
    return account_home() / state_dir_in_home();
  }
  std::string local = env_or_empty("LOCALAPPDATA");
  if (!local.empty()) return fs::path(local) / "Orbitkeeper";
  return default_state_root() / "Orbitkeeper";
}

fs::path system_state_dir() {
  // Fixed in an installed build: is_managed_install looks for its marker
  // here, and a folder a variable could move would let anyone unmanage it.
  if (FROZEN) return default_system_state_root() / "Orbitkeeper";
  std::string program_data = env_or_empty("PROGRAMDATA");
  // A development run may move the system folder with PROGRAMDATA; an empty value counts as unset.
  fs::path base = program_data.empty() ? default_system_state_root() : fs::path(program_data);
  return base / "Orbitkeeper";
}

fs::path resource_path(const std::string& name) { return resource_dir() / name; }
fs::path state_path(const std::string& name) { return state_dir() / name; }

fs::path log_path() { return state_path("orbitkeeper.log"); }
fs::path config_path() { return state_path("config.json"); }
fs::path session_path() { return state_path("session.json"); }
fs::path device_path() { return state_path("device.json"); }
fs::path line_vocab_path() { return state_path("line_vocab.json"); }
fs::path domain_visit_path() { return state_path("domain-visit.json"); }
fs::path screencast_token_path() { return state_path("screencast_token.json"); }
fs::path disable_request_path() { return state_path("disable_request.json"); }
fs::path stand_down_marker_path() { return state_path("stood_down.marker"); }
fs::path launch_agent_path() { return state_path("autostart.marker"); }
fs::path guard_path() { return system_state_dir() / "guard.json"; }
fs::path managed_marker_path() { return system_state_dir() / "managed.marker"; }
fs::path system_config_path() { return system_state_dir() / "config.json"; }
fs::path disable_seen_path() { return system_state_dir() / "disable_seen.json"; }
fs::path blacklist_path() { return resource_path("blacklist.txt"); }
fs::path tray_icon_path() { return resource_path(FROZEN ? "icon.png" : "icon-menubar.png"); }
fs::path logo_path() { return resource_path("orbitkeeper.png"); }

const std::string& app_version() {
  // Computed once per process. Surrounding whitespace and line ends are trimmed, and a missing or
  // blank version.txt gives "dev".
  static const std::string version = [] {
    if (!FROZEN) return std::string("dev");
    auto text = read_text_file(resource_path("version.txt"));
    if (!text) return std::string("dev");
    const char* space = " \t\r\n\f\v";
    auto first = text->find_first_not_of(space);
    if (first == std::string::npos) return std::string("dev");
    auto last = text->find_last_not_of(space);
    return text->substr(first, last - first + 1);
  }();
  return version;
}

fs::path ensure_state_dir() {
  fs::path dir = state_dir();
  std::error_code ec;
  // Creation errors are ignored: a folder that already exists, or cannot be made, still goes on to
  // the narrowing step.
  fs::create_directories(dir, ec);
  // It holds the session token and the log (the e-mail, keywords, rule names
  // and mission titles): no one else's to read, also where an older build
  // made it readable to all.
  try {
    restrict_to_owner(dir);
  } catch (const std::exception&) {
    // A folder that cannot be narrowed (not ours, or not there) shows up
    // when the caller writes in it.
  }
  return dir;
}

bool is_managed_install() {
  std::error_code ec;
  // An error while checking counts as unmanaged, because the error_code form of exists returns
  // false.
  return fs::exists(managed_marker_path(), ec);
}

std::optional<Json> read_guard_raw() {
  auto text = read_text_file(guard_path());
  if (!text) return std::nullopt;
  return parse_json(*text);
}

std::pair<bool, std::string> read_guard(double wall_now) {
  if (!is_managed_install()) return {false, "unmanaged install"};
  // Unlike the unmanaged case, an unreadable or malformed guard answers active.
  const std::pair<bool, std::string> unreadable{true, "guard state missing or unreadable"};
  auto guard = read_guard_raw();
  if (!guard || !guard->is_object()) return unreadable;

  double ttl = json_number(*guard, "ttlSeconds").value_or(0);
  // A missing, non-numeric or zero ttlSeconds becomes 60 seconds.
  if (ttl == 0) ttl = 60;
  double age = wall_now;  // a guard without a time is always stale
  // A null updatedAt is treated like an absent one, so the guard is stale; a present value that is
  // not a number makes the guard unreadable.
  if (json_has(*guard, "updatedAt") && !(*guard)["updatedAt"].is_null()) {
    auto updated = json_number(*guard, "updatedAt");
    if (!updated) return unreadable;
    age = wall_now - *updated;
  }
  // With ttl 60 the limit is 180 s. For example, updatedAt 1000 read at wall_now 1190 gives age
  // 190, so the answer is active with "guard state stale (190s old)".
  if (age > ttl * GUARD_STALE_FACTOR) {
    return {true, "guard state stale (" + std::to_string(static_cast<long long>(std::trunc(age))) +
                      "s old)"};
  }
  // Active rules take precedence over any reason. Names that are not strings, or are empty, are
  // skipped, and when none remain the detail is generic.
  if (json_bool(*guard, "anyRuleActive").value_or(false)) {
    std::string names;
    auto rules = guard->find("activeRules");
    if (rules != guard->end() && rules->is_array()) {
      for (const auto& rule : *rules) {
        if (!rule.is_string() || rule.get<std::string>().empty()) continue;
        if (!names.empty()) names += ", ";
        names += rule.get<std::string>();
      }
    }
    return {true, names.empty() ? "a rule is active" : names};
  }
  std::string reason = json_string(*guard, "reason").value_or("");
  return {false, reason.empty() ? "no rule active" : reason};
}

std::pair<std::vector<ComponentRow>, bool> components() {
  std::vector<ComponentRow> rows;
  rows.push_back({"App", app_version(), FROZEN ? executable_path() : "source checkout"});
  // An unmanaged install has only the app row and counts as agreeing.
  if (!is_managed_install()) return {rows, true};
  Json guard = read_guard_raw().value_or(Json::object());
  std::string watchdog_version = json_string(guard, "watchdogVersion").value_or("");
  if (!watchdog_version.empty()) {
    rows.push_back({"Watchdog", watchdog_version,
                    json_string(guard, "watchdogExecutable").value_or("?")});
  } else {
    rows.push_back({"Watchdog", "not reporting", "no guard state"});
  }
  // A watchdog that reports no version never agrees.
  bool agree = !watchdog_version.empty() && watchdog_version == app_version();
  return {rows, agree};
}

bool acquire_single_instance_lock(double timeout, const LogFn& log) {
  ensure_state_dir();
  // steady_clock keeps the deadline unaffected by wall-clock changes, and a timeout of 0 still
  // makes one attempt.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (true) {
    if (try_acquire_machine_lock(SINGLE_INSTANCE_NAME)) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (log) log("Another Orbitkeeper is already running — exiting.");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

std::optional<double> read_disable_unlock_at() {
  auto request = read_json_object_file(disable_request_path());
  if (!request) return std::nullopt;
  return json_number(*request, "unlock_at");
}

std::optional<std::string> read_session_token() {
  auto session = read_json_object_file(session_path());
  if (!session) return std::nullopt;
  auto token = json_string(*session, "token");
  // An empty token counts as no session.
  if (!token || token->empty()) return std::nullopt;
  return token;
}

}  // namespace orbitkeeper
