/*
 * Each pass first finds the console user and opens their state folder, and every later step reads
 * the user's files through that folder, so find_console_user must run before the others. A due
 * disable request ends in teardown and the last pass. Otherwise, on a monotonic schedule, the
 * service's rules are polled to rewrite the guard file and the hosts section, and the install is
 * backed up into restore_dir. Every pass then puts back deleted install files and keeps the agent
 * registered and running. agent_lost_ lets each loss of the agent be reported as tamper once,
 * until it is seen running again.
 */
#include "watchdog/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/disable_delay.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/platform.h"
#include "watchdog/agent_service.h"
#include "watchdog/console_user.h"
#include "watchdog/install_layout.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

void watchdog_log(const std::string& message) {
  std::cout << format_log_line("watchdog: " + message) << std::endl;
}

// Takes the first candidate whose text is not all blank, trimmed at both ends; a missing or blank
// file falls through to the next candidate.
std::string watchdog_version() {
  if (!FROZEN) return "dev";
  const fs::path exe = executable_path();
  for (const fs::path& file : {resource_path("version.txt"), exe.parent_path() / "version.txt"}) {
    std::string text = read_text_file(file).value_or("");
    const char* space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first != std::string::npos) {
      // For " 4.0\n", first is 1 and the last non-blank index is 3, so the length is 3 - 1 + 1 =
      // 3, giving "4.0".
      return text.substr(first, text.find_last_not_of(space) - first + 1);
    }
  }
  return "unknown";
}

// hosts_ and witness_ receive clock_ and log_ after those members have taken the arguments, which
// works only because clock_ and log_ are declared before hosts_ and witness_; reordering the
// fields would hand over moved-from values.
Watchdog::Watchdog(std::string server_url, std::shared_ptr<Clock> clock, LogFn log,
                   fs::path hosts_path)
    : install_root(orbitkeeper::install_root(executable_path())),
      restore_dir(system_state_dir() / "restore"),
      server_url_(strip_trailing_slashes(std::move(server_url))),
      clock_(std::move(clock)),
      log_(std::move(log)),
      hosts_(clock_, log_, std::move(hosts_path)),
      witness_(clock_, log_) {}

// Both are cleared first, so a pass whose lookup fails keeps no user or folder from an earlier
// pass.
void Watchdog::find_console_user() {
  user_.reset();
  state_folder_.reset();
  std::optional<UserFolderPlace> place;
  // Tests and development runs name the user's state folder themselves; the
  // user is then whoever runs the watchdog. An installed build looks only at
  // the console, whatever its environment says.
  const char* local = std::getenv("LOCALAPPDATA");
  if (!FROZEN && local != nullptr && *local != '\0') {
    auto account = current_user_account();
    if (account && !account->name.empty()) user_ = account->name;
    // The folder the development run uses splits into its parent, taken as it is, and its last
    // component, opened without following a link.
    place = UserFolderPlace{state_dir().parent_path(), state_dir().filename()};
  } else {
    std::string failure;
    user_ = console_user(failure);
    if (!failure.empty()) log_("console user lookup failed: " + failure);
    if (user_) place = user_state_place(*user_);
  }
  // Without a user or a usable base, state_folder_ stays empty and every later step treats the
  // pass as having nobody signed in.
  if (!user_ || !place || place->base.empty()) return;
  state_folder_ = UserFolder::open(place->base, place->relative, *user_);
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

// A request without a numeric unlock_at makes the witness drop what it had seen, so a later
// request starts its wait afresh.
bool Watchdog::disable_is_due() {
  // Nobody signed in: a sighting is kept for when they are back.
  if (!state_folder_) return false;
  auto request = read_user_json("disable_request.json");
  auto unlock_at = request ? json_number(*request, "unlock_at") : std::nullopt;
  if (!unlock_at) {
    witness_.forget();
    return false;
  }
  // Without the managed marker the request's own wall-clock time decides; with it, the witness
  // decides.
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
  // A file that was already gone gives an empty failure, so log_removal writes nothing for it.
  log_removal(path, removed, ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "");
}

void Watchdog::teardown() {
  // The agent goes before the watchdog's own unit, and the managed marker
  // before the guard: a teardown cut short reads as unmanaged (quit allowed),
  // never as managed without a guard (quit locked for good).
  hosts_.reconcile(std::nullopt, true);
  log_("Disable delay elapsed — tearing down.");
  if (user_) stop_agent(*user_, log_);
  remove_agent(user_, log_);
  remove_logged(managed_marker_path());
  remove_logged(guard_path());
  std::error_code ec;
  // The error code keeps a failed removal of the backups from throwing, so teardown still reaches
  // the steps after it.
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
  remove_watchdog_registration(log_);
}

// Stamps the fields every guard carries; a failed write is only logged, so the pass goes on and
// the old guard ages past ttlSeconds.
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

// A missing folder, a missing token or a 401/403 reply means nothing to enforce: the hosts section
// is cleared and a guard saying no rule is active is written.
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
  // A 3xx counts as a failure as well, since only a 2xx body is parsed.
  std::optional<Json> body = reply.answered() && reply.status >= 200 && reply.status < 300
                                 ? parse_json(reply.body)
                                 : std::nullopt;
  if (!body) {
    // After a failed poll the section is passed nullopt, leaving the domain hosts to their lease,
    // and the guard is not rewritten.
    hosts_.reconcile(std::nullopt, false);
    std::string why = !reply.answered() ? reply.error
                      : reply.status >= 300 ? "HTTP " + std::to_string(reply.status)
                                            : "reply is not JSON";
    log_("guard refresh failed (leaving previous state to go stale): " + why);
    return;
  }
  // A reply that is not an object, or has no "rules", becomes an empty list, which empties the
  // section.
  Json rules = body->is_object() && body->contains("rules") ? (*body)["rules"] : Json::array();
  hosts_.reconcile(rules, false);
  Json active = Json::array();
  if (rules.is_array()) {
    for (const auto& rule : rules) {
      if (!rule.is_object() || !json_bool(rule, "activeNow").value_or(false)) continue;
      auto name = json_string(rule, "name");
      // An active rule without a string name still counts, as a null entry, so anyRuleActive stays
      // true.
      active.push_back(name ? Json(*name) : Json());
    }
  }
  write_guard({{"anyRuleActive", !active.empty()}, {"activeRules", active}});
}

namespace {

// The newest write time of the path or of anything below it; an entry whose time cannot be read is
// skipped.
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
    // Carrying the source's time over keeps the next refresh_backups comparison from copying the
    // same file again.
    fs::last_write_time(to, fs::last_write_time(from));
  }
}

}  // namespace

// An entry is copied only when missing from the backup or when its newest time is later than the
// copy's, for example a source at 10:05 against a copy at 10:00; a throw from any entry is logged
// and ends this refresh.
void Watchdog::refresh_backups() {
  try {
    const fs::path payload = restore_dir / "payload";
    fs::create_directories(payload);
    back_up_agent_registration(restore_dir, log_);
    for (const auto& entry : install_entries(install_root)) {
      const fs::path source = install_root / entry, copy = payload / entry;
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
    if (!fs::exists(payload)) return false;
    for (const auto& entry : install_entries(payload)) {
      const fs::path copy = payload / entry, target = install_root / entry;
      // symlink_status makes a dangling link count as present, so restoring never replaces
      // anything that stands at the target, even a changed file.
      if (!fs::exists(copy) || fs::exists(fs::symlink_status(target))) continue;
      copy_entry(copy, target);
      log_("restored " + target.string());
      restored = true;
    }
  } catch (const std::exception& e) {
    log_(std::string("payload restore failed: ") + e.what());
  }
  // Called once after any restore, even when a later entry threw.
  if (restored) install_files_restored(user_, log_);
  return restored;
}

bool Watchdog::stood_down() const {
  if (!state_folder_ || !state_folder_->read("stood_down.marker")) return false;
  auto guard = read_guard_raw();
  // A marker beside a live rule (or beside no readable guard) is ignored.
  return guard && guard->is_object() && json_bool(*guard, "anyRuleActive") == false;
}

// Without a token nothing is sent; a failed report is logged and not retried.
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

void Watchdog::note_loss() {
  // One report per loss; ensure_agent clears agent_lost_ once the agent is registered and running
  // again.
  if (agent_lost_) return;
  agent_lost_ = true;
  report_tamper("app.removed");
}

// Needs user_ set; ensure_agent checks it before calling.
bool Watchdog::undo_registration_change(bool running) {
  // The agent comes back as installed, unless its user quit it with leave.
  const bool restart = running || !stood_down();
  auto change = revert_agent_registration_change(*user_, install_root, restart, log_);
  if (!change) return false;
  log_(agent_registration_name() + " was changed (" + *change + ") — restored");
  note_loss();
  return true;
}

void Watchdog::ensure_agent() {
  if (!user_) return;
  AgentState state = agent_state(*user_, log_);
  // A reverted registration change ends this pass's work on the agent; the next pass sees its
  // result.
  if (state.registered && undo_registration_change(state.running)) return;
  if (state.registered && state.running) {
    agent_lost_ = false;
    return;
  }
  if (stood_down()) return;  // a permitted quit stays quit until the next sign-in
  if (!state.registered) {
    if (!agent_lost_) log_(agent_registration_name() + " is gone — reporting tamper");
    note_loss();
    restore_payload();
    if (restore_agent_registration(*user_, restore_dir, log_)) start_agent(*user_, log_);
    return;
  }
  log_("Orbitkeeper registered but not running — restarting");
  note_loss();
  reenable_agent(*user_, log_);
  start_agent(*user_, log_);
}

// next_poll_ starts at 0, so the first pass polls, and the next poll is set from the time the
// refresh finished, so a slow poll pushes later ones back; restore_payload and ensure_agent still
// run on every pass.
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
