#include "watchdog/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/autostart.h"
#include "common/disable_delay.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/platform.h"
#include "watchdog/agent_service.h"
#include "watchdog/console_user.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

void watchdog_log(const std::string& message) {
  std::cout << format_log_line("watchdog: " + message) << std::endl;
}

std::string watchdog_version() {
  if (!FROZEN) return "dev";
  const fs::path exe = executable_path();
  for (const fs::path& file : {resource_path("version.txt"), exe.parent_path() / "version.txt"}) {
    std::string text = read_text_file(file).value_or("");
    const char* space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first != std::string::npos) {
      return text.substr(first, text.find_last_not_of(space) - first + 1);
    }
  }
  return "unknown";
}

std::vector<fs::path> install_entries() {
  // Only the install's own files: its programs share their folder with every
  // other program of the system, which is not ours to copy or restore.
  return {"bin/orbitkeeper",
          "bin/orbitkeeper-watchdog",
          "bin/orbitkeeperctl",
          "share/orbitkeeper",
          "lib/systemd/user/orbitkeeper.service",
          "lib/systemd/system/orbitkeeper-watchdog.service"};
}

Watchdog::Watchdog(std::string server_url, std::shared_ptr<Clock> clock, LogFn log,
                   fs::path hosts_path)
    : install_prefix(fs::path(executable_path()).parent_path().parent_path()),
      restore_dir(system_state_dir() / "restore"),
      server_url_(strip_trailing_slashes(std::move(server_url))),
      clock_(std::move(clock)),
      log_(std::move(log)),
      hosts_(clock_, log_, std::move(hosts_path)),
      witness_(clock_, log_) {}

void Watchdog::find_console_user() {
  user_.reset();
  state_folder_.reset();
  std::optional<UserAccount> account;
  fs::path base, below;
  // Tests and development runs name the user's state folder themselves; the
  // user is then whoever runs the watchdog. An installed build looks only at
  // the console, whatever its environment says.
  const char* local = std::getenv("LOCALAPPDATA");
  if (!FROZEN && local != nullptr && *local != '\0') {
    account = current_user_account();
    if (account && !account->name.empty()) user_ = account->name;
    base = state_dir().parent_path();
    below = state_dir().filename();
  } else {
    std::string failure;
    user_ = active_seat_user(failure);
    if (!failure.empty()) log_("console user lookup failed: " + failure);
    if (!user_) return;
    account = user_account(*user_);
    if (account) {
      base = account->home;
      below = state_dir_in_home();
    }
  }
  if (!account || base.empty()) return;
  state_folder_ = UserFolder::open(base, below, account->uid);
}

std::optional<fs::path> Watchdog::state_folder() const {
  if (!state_folder_) return std::nullopt;
  return state_folder_->path();
}

std::optional<Json> Watchdog::read_user_json(const std::string& name) const {
  if (!state_folder_) return std::nullopt;
  auto text = state_folder_->read(name);
  if (!text) return std::nullopt;
  return parse_json_object(*text);
}

std::string Watchdog::session_token() const {
  auto session = read_user_json("session.json");
  return session ? json_string(*session, "token").value_or("") : "";
}

bool Watchdog::disable_is_due() {
  // Nobody signed in: a sighting is kept for when they are back.
  if (!state_folder_) return false;
  auto request = read_user_json("disable_request.json");
  auto unlock_at = request ? json_number(*request, "unlock_at") : std::nullopt;
  if (!unlock_at) {
    witness_.forget();
    return false;
  }
  if (!is_managed_install()) return clock_->wall() >= *unlock_at;
  return witness_.due(*request, *unlock_at);
}

void Watchdog::log_removal(const fs::path& path, bool removed, const std::string& failure) {
  if (removed) {
    log_("removed " + path.string());
  } else if (!failure.empty()) {
    log_("could not remove " + path.string() + ": " + failure);
  }
}

void Watchdog::remove_logged(const fs::path& path) {
  std::error_code ec;
  const bool removed = fs::remove(path, ec);
  log_removal(path, removed, ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "");
}

void Watchdog::teardown() {
  // The agent goes before the watchdog's own unit, and the managed marker
  // before the guard: a teardown cut short reads as unmanaged (quit allowed),
  // never as managed without a guard (quit locked for good).
  hosts_.reconcile(std::nullopt, true);
  log_("Disable delay elapsed — tearing down.");
  if (user_) stop_agent_unit(*user_, log_);
  remove_agent_unit(user_, log_);
  remove_logged(managed_marker_path());
  remove_logged(guard_path());
  std::error_code ec;
  fs::remove_all(restore_dir, ec);
  if (ec) log_("could not remove " + restore_dir.string() + ": " + ec.message());
  remove_logged(disable_seen_path());
  if (state_folder_) {
    // Through the folder's handle: its name may lead elsewhere by now.
    std::string failure;
    const bool removed = state_folder_->remove("disable_request.json", failure);
    log_removal(state_folder_->path() / "disable_request.json", removed, failure);
  }
  // The last line goes before the unit's own stop, which ends this process.
  log_("Teardown complete. Exiting.");
  remove_watchdog_unit(log_);
}

void Watchdog::write_guard(Json fields) {
  fields["updatedAt"] = clock_->wall();
  fields["ttlSeconds"] = GUARD_POLL_SECONDS;
  fields["watchdogVersion"] = watchdog_version();
  fields["watchdogExecutable"] = executable_path();
  try {
    std::error_code ec;
    fs::create_directories(system_state_dir(), ec);
    write_text_file_atomic(guard_path(), dump_ascii(fields));
  } catch (const std::exception& e) {
    log_(std::string("could not write guard state: ") + e.what());
  }
}

void Watchdog::refresh_guard() {
  auto nothing_to_enforce = [this](const char* reason) {
    hosts_.reconcile(std::nullopt, true);
    write_guard({{"anyRuleActive", false}, {"reason", reason}});
  };
  if (!state_folder_) return nothing_to_enforce("no interactive user");
  const std::string token = session_token();
  if (token.empty()) return nothing_to_enforce("not logged in");

  HttpRequest request;
  request.url = server_url_ + "/rules";
  request.timeout_seconds = WATCHDOG_HTTP_TIMEOUT;
  request.headers = {{"Authorization", "Bearer " + token}};
  if (auto device = read_user_json("device.json")) {
    if (auto id = json_string(*device, "device_id")) request.headers.push_back({"X-Device-Id", *id});
  }
  HttpResponse reply = http_request(request);
  if (reply.answered() && (reply.status == 401 || reply.status == 403)) {
    return nothing_to_enforce("session rejected");
  }
  std::optional<Json> body = reply.answered() && reply.status >= 200 && reply.status < 300
                                 ? parse_json(reply.body)
                                 : std::nullopt;
  if (!body) {
    hosts_.reconcile(std::nullopt, false);
    std::string why = !reply.answered() ? reply.error
                      : reply.status >= 300 ? "HTTP " + std::to_string(reply.status)
                                            : "reply is not JSON";
    log_("guard refresh failed (leaving previous state to go stale): " + why);
    return;
  }
  Json rules = body->is_object() && body->contains("rules") ? (*body)["rules"] : Json::array();
  hosts_.reconcile(rules, false);
  Json active = Json::array();
  if (rules.is_array()) {
    for (const auto& rule : rules) {
      if (!rule.is_object() || !json_bool(rule, "activeNow").value_or(false)) continue;
      auto name = json_string(rule, "name");
      active.push_back(name ? Json(*name) : Json());
    }
  }
  write_guard({{"anyRuleActive", !active.empty()}, {"activeRules", active}});
}

namespace {

fs::file_time_type modified(const fs::path& path) {
  std::error_code ec;
  auto latest = fs::last_write_time(path, ec);
  if (ec || !fs::is_directory(path, ec)) return latest;
  for (const auto& entry : fs::recursive_directory_iterator(path, ec)) {
    auto when = fs::last_write_time(entry.path(), ec);
    if (!ec && when > latest) latest = when;
  }
  return latest;
}

void copy_entry(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  if (fs::is_directory(from)) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::last_write_time(to, fs::last_write_time(from));
  }
}

}  // namespace

void Watchdog::refresh_backups() {
  try {
    const fs::path payload = restore_dir / "payload";
    fs::create_directories(payload);
    for (const auto& entry : install_entries()) {
      const fs::path source = install_prefix / entry, copy = payload / entry;
      if (!fs::exists(source)) continue;
      if (!fs::exists(copy) || modified(source) > modified(copy)) copy_entry(source, copy);
    }
  } catch (const std::exception& e) {
    log_(std::string("backup refresh failed: ") + e.what());
  }
}

bool Watchdog::restore_payload() {
  bool restored = false;
  try {
    const fs::path payload = restore_dir / "payload";
    for (const auto& entry : install_entries()) {
      const fs::path copy = payload / entry, target = install_prefix / entry;
      if (!fs::exists(copy) || fs::exists(fs::symlink_status(target))) continue;
      copy_entry(copy, target);
      log_("restored " + target.string());
      restored = true;
    }
  } catch (const std::exception& e) {
    log_(std::string("payload restore failed: ") + e.what());
  }
  // A service manager keeps what it loaded: a restored unit file counts only
  // once it is read again.
  if (restored) reload_unit_files(user_, log_);
  return restored;
}

bool Watchdog::stood_down() const {
  if (!state_folder_ || !state_folder_->read("stood_down.marker")) return false;
  auto guard = read_guard_raw();
  // A marker beside a live rule (or beside no readable guard) is ignored.
  return guard && guard->is_object() && json_bool(*guard, "anyRuleActive") == false;
}

void Watchdog::report_tamper(const std::string& kind) {
  const std::string token = session_token();
  if (token.empty()) return;
  HttpRequest request = json_request("POST", server_url_ + "/devices/tamper", Json{{"kind", kind}},
                                     WATCHDOG_HTTP_TIMEOUT);
  request.headers.push_back({"Authorization", "Bearer " + token});
  HttpResponse reply = http_request(request);
  if (!reply.answered()) {
    log_("tamper report failed (" + kind + "): " + reply.error);
  } else if (reply.status >= 300) {
    log_("tamper report failed (" + kind + "): HTTP " + std::to_string(reply.status));
  }
}

namespace {

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// A running program whose file an upgrade replaced is named "<path> (deleted)".
std::string without_deleted_suffix(std::string program) {
  const std::string suffix = " (deleted)";
  if (program.size() > suffix.size() &&
      program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0) {
    program.resize(program.size() - suffix.size());
  }
  return program;
}

}  // namespace

std::optional<std::string> Watchdog::unit_change(const AgentUnitDefinition& unit) const {
  const fs::path agent = install_prefix / "bin" / "orbitkeeper";
  // Drop-ins for every unit of the manager (a "service.d" folder) are the
  // system's; only those made for this unit change it.
  for (const auto& drop_in : unit.drop_ins) {
    if (fs::path(drop_in).parent_path().filename() == std::string(AGENT_UNIT) + ".d") {
      return "drop-in " + drop_in;
    }
  }
  if (!same_path(unit.unit_file, install_prefix / "lib" / "systemd" / "user" / AGENT_UNIT)) {
    return "unit file " + unit.unit_file;
  }
  if (unit.programs.size() != 1 || !same_path(unit.programs.front(), agent)) {
    std::string programs;
    for (const auto& program : unit.programs) programs += (programs.empty() ? "" : " ") + program;
    return "start command " + (programs.empty() ? std::string("none") : programs);
  }
  const std::string running = without_deleted_suffix(unit.main_executable);
  if (!running.empty() && !same_path(running, agent)) return "running " + running;
  return std::nullopt;
}

void Watchdog::note_loss() {
  if (agent_lost_) return;
  agent_lost_ = true;
  report_tamper("app.removed");
}

bool Watchdog::undo_unit_change(bool running) {
  auto unit = agent_unit_definition(*user_, log_);
  if (!unit) return false;
  auto change = unit_change(*unit);
  if (!change) return false;
  log_(std::string("unit ") + AGENT_UNIT + " was changed (" + *change + ") — restoring");
  note_loss();
  if (!revert_agent_unit(*user_, log_)) log_(std::string("could not revert ") + AGENT_UNIT);
  // The agent comes back as installed, unless its user quit it with leave.
  if (running || !stood_down()) restart_agent_unit(*user_, log_);
  return true;
}

void Watchdog::ensure_agent() {
  if (!user_) return;
  AgentUnitState state = agent_unit_state(*user_, log_);
  if (state.registered && undo_unit_change(state.running)) return;
  if (state.registered && state.running) {
    agent_lost_ = false;
    return;
  }
  if (stood_down()) return;  // a permitted quit stays quit until the next sign-in
  if (!state.registered) {
    if (!agent_lost_) log_(std::string("unit ") + AGENT_UNIT + " is gone — reporting tamper");
    note_loss();
    restore_payload();
    if (reenable_agent_unit(*user_, log_)) {
      log_(std::string("restored unit ") + AGENT_UNIT);
      start_agent_unit(*user_, log_);
    } else {
      log_(std::string("could not restore ") + AGENT_UNIT);
    }
    return;
  }
  log_("Orbitkeeper registered but not running — restarting");
  note_loss();
  reenable_agent_unit(*user_, log_);
  start_agent_unit(*user_, log_);
}

bool Watchdog::pass() {
  find_console_user();
  if (disable_is_due()) {
    teardown();
    return false;
  }
  // The poll is a wait, so it runs on the monotonic clock: a wall clock set
  // back an hour must not hold the guard back for that hour.
  if (clock_->monotonic() >= next_poll_) {
    refresh_guard();
    refresh_backups();
    next_poll_ = clock_->monotonic() + GUARD_POLL_SECONDS;
  }
  restore_payload();
  if (user_) ensure_agent();
  return true;
}

}  // namespace orbitkeeper
