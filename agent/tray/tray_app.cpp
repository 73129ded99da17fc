/*
 * Runs the tray. It builds the icon and its menu, keeps a snapshot of server state fresh on a
 * "tray-state" thread, watches scan health, and dispatches menu actions onto the action runner.
 * refresh_state replaces snapshot_ under state_mutex_ and rebuilds the menu only when the snapshot
 * differs. build_menu combines that snapshot with local files. The icon is held as a shared
 * pointer under icon_mutex_, so the state, action and flash threads each work on their own copy.
 * The destructor sets stopping_ and wakes pause, then joins the state thread started by start.
 */
#include "agent/tray/tray_app.h"

#include <cmath>
#include <filesystem>

#include "agent/device.h"
#include "agent/tray/tray_images.h"
#include "common/platform.h"
#include "common/paths.h"

namespace orbitkeeper {

namespace {

bool is_local_host(const std::string& url) {
  for (const char* local : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    const std::string prefix = local;
    if (url.rfind(prefix, 0) == 0 && (url.size() == prefix.size() || url[prefix.size()] == ':' ||
                                      url[prefix.size()] == '/'))
      return true;
  }
  return false;
}

std::optional<bool> as_optional_bool(bool value) { return value; }

}  // namespace

TrayApp::TrayApp(Settings cfg, TrayPorts ports)
    : cfg_(std::move(cfg)),
      ports_(std::move(ports)),
      client_(setting_server_url(cfg_)),
      flash_on_capture_(is_local_host(client_.server_url())),
      login_shield_(ports_.log, ports_.web_view, ports_.web_view ? "" : "no web-view host"),
      login_(ports_.log, login_shield_, client_.server_url(),
             {[this] { open_dashboard(); }, [this] { refresh_state(); }}, ports_.run_action) {}

TrayApp::~TrayApp() {
  {
    // stopping_ is set under the same mutex pause waits on, so a waiter cannot miss it between its
    // check and its wait.
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (state_thread_.joinable()) state_thread_.join();
}

bool TrayApp::pause(double seconds) {
  std::unique_lock<std::mutex> lock(stop_mutex_);
  // Returns true when the full wait elapsed and false once stopping. A stop during pause(30)
  // therefore returns false at once and ends the caller's loop.
  return !stop_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void TrayApp::attach_monitor(MonitorLink monitor) {
  monitor_ = std::move(monitor);
  // monitor_attached_ guards every use of monitor_ in this class.
  monitor_attached_ = true;
}

void TrayApp::create_icon() {
  std::string failure;
  images_ = write_tray_images(tray_icon_path(), ports_.image_folder, failure);
  // Missing images are only logged. The icon is still attempted with an empty image list.
  if (images_.empty()) log("tray: icon images unavailable (" + failure + ")");
  if (ports_.make_icon) {
    TrayIconSpec spec{"Orbitkeeper", images_, look_->resting(), health_title(), {}};
    try {
      // A menu that fails to build leaves spec.menu empty, and the icon is still made.
      spec.menu = build_menu();
    } catch (const std::exception& e) {
      log(std::string("tray: could not rebuild menu: ") + e.what());
    }
    std::unique_ptr<TrayIcon> made = ports_.make_icon(spec, failure);
    if (made) {
      std::lock_guard<std::mutex> lock(icon_mutex_);
      icon_ = std::move(made);
    } else {
      log("tray: no tray icon (" + failure + ")");
    }
  } else {
    log("tray: no tray icon (no tray facility in this build)");
  }
}

void TrayApp::start() {
  create_icon();
  state_thread_ = std::thread([this] {
    set_current_thread_name("tray-state");
    // If logged out at start, the thread waits INITIAL_LOGIN_DELAY_SECONDS and then shows the
    // login cover if still logged out. A stop during that wait ends the thread before any pass.
    const bool logged_out = !is_logged_in();
    if (logged_out) {
      if (!pause(INITIAL_LOGIN_DELAY_SECONDS)) return;
      if (!is_logged_in()) do_login();
    }
    // The first pass runs at once, then one per STATE_REFRESH_SECONDS until stop. Exceptions are
    // swallowed so one bad pass doesn't end the loop.
    do {
      try {
        state_pass();
      } catch (...) {
      }
    } while (pause(STATE_REFRESH_SECONDS));
  });
}

// Logged in means a session token can be read. No network call is made.
bool TrayApp::is_logged_in() const { return read_session_token().has_value(); }

TraySnapshot TrayApp::snapshot() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return snapshot_;
}

void TrayApp::refresh_state() {
  if (!is_logged_in()) {
    bool changed;
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      // Only a change into the logged-out state counts, so repeated passes while logged out do not
      // rebuild the menu.
      changed = !snapshot_.known || snapshot_.logged_in != false;
      TraySnapshot out;
      out.known = true;
      out.logged_in = false;
      out.locked = false;
      out.active_here = false;
      out.scoped_rules = std::vector<ScopedRule>{};
      snapshot_ = out;
    }
    if (changed) rebuild_menu();
    return;
  }
  TraySnapshot next;
  next.known = true;
  next.logged_in = true;
  GateState gate = client_.gate_state(REFRESH_TIMEOUT_SECONDS);
  next.locked = gate.running;
  next.mission = gate.mission;
  // A failed or non-object reply leaves the field at its default rather than failing the refresh.
  if (auto meter = client_.api_get("/logs/meter", {}, REFRESH_TIMEOUT_SECONDS).body; meter && meter->is_object())
    next.meter = *meter;
  if (auto limits = client_.api_get("/time-limits", {}, REFRESH_TIMEOUT_SECONDS).body; limits && limits->is_object()) {
    auto list = limits->find("limits");
    if (list != limits->end() && list->is_array()) {
      for (const auto& limit : *list) {
        // Only limits whose "enabled" is exactly true are kept.
        if (limit.is_object() && json_bool(limit, "enabled") == true) next.time_limits.push_back(limit);
      }
    }
  }
  // -1 means not yet asked. do_logout resets it so the next login asks again.
  if (moderator_cache_ < 0) {
    // Asked once per process (or per login); any failure caches "no".
    auto status = client_.api_get("/moderator/status", {}, REFRESH_TIMEOUT_SECONDS).body;
    moderator_cache_ = status && status->is_object() && json_bool(*status, "isModerator") == true ? 1 : 0;
  }
  next.admin = moderator_cache_ == 1;
  const bool mission_runs = next.mission.is_object();
  auto rules = client_.api_get("/rules", {}, REFRESH_TIMEOUT_SECONDS).body;
  if (rules && rules->is_object() && rules->contains("rules")) {
    next.active_rules = active_rule_names_here((*rules)["rules"]);
    // True when some rule applies here or a mission is running.
    next.active_here = as_optional_bool(!next.active_rules.empty() || mission_runs);
    next.scoped_rules = scoped_rules_of((*rules)["rules"]);
  } else {
    next.scoped_rules = std::vector<ScopedRule>{};
    // With the rules unavailable and no mission, active_here keeps its default.
    if (mission_runs) next.active_here = true;
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // The menu is rebuilt only when the new snapshot is unequal to the stored one.
    changed = !(snapshot_ == next);
    snapshot_ = std::move(next);
  }
  if (changed) rebuild_menu();
}

ScanLiveness TrayApp::liveness() const {
  // Without a monitor or its liveness hook, a default ScanLiveness is returned.
  if (!monitor_attached_ || !monitor_.liveness) return {};
  return monitor_.liveness();
}

void TrayApp::state_pass() {
  const double now = ports_.clock->monotonic();
  // A gap longer than STATE_SLEEP_GAP_SECONDS between passes raises the health floor to now, so
  // the missed scans don't read as a stall.
  if (last_pass_ && now - *last_pass_ > STATE_SLEEP_GAP_SECONDS && monitor_attached_ &&
      monitor_.set_scan_health_floor) {
    // The machine was asleep; time asleep is not a stall.
    monitor_.set_scan_health_floor(now);
  }
  last_pass_ = now;
  try {
    refresh_state();
  } catch (...) {
  }
  const ScanLiveness live = liveness();
  // Read again after refresh_state, whose requests can take several timeouts.
  const double checked = ports_.clock->monotonic();
  const std::string health = scan_health_state(live, checked);
  // The icon image, title and menu change only when the health text changes, not on every pass.
  if (health != health_.load_text()) {
    health_.store(health);
    look_->stalled = health == "stalled";
    if (auto shown = icon()) {
      shown->set_image(look_->resting());
      shown->set_title(health_title());
    }
    rebuild_menu();
  }
  // Runs the restart hook if present, then always exits with code 1.
  if (scan_health_should_restart(live, is_managed_install(), checked)) {
    log("tray: scan loop stalled; exiting for watchdog restart");
    if (ports_.restart_agent) ports_.restart_agent();
    ports_.exit_process(1);
  }
}

std::string TrayApp::health_title() const {
  const std::string health = health_.load_text();
  if (health == "stalled") return "Orbitkeeper \u2014 monitoring stalled";
  if (health == "starting") return "Orbitkeeper \u2014 monitoring starting";
  return "Orbitkeeper";
}

std::shared_ptr<TrayIcon> TrayApp::icon() const {
  std::lock_guard<std::mutex> lock(icon_mutex_);
  return icon_;
}

std::vector<MenuItem> TrayApp::build_menu() {
  MenuInputs in;
  in.version = app_version();
  std::tie(in.components, in.components_agree) = components();
  in.logged_in = is_logged_in();
  if (in.logged_in) {
    auto session = parse_json_object(read_text_file(session_path()).value_or(""));
    // "?" stands in when the session is unreadable, not JSON, or has no email.
    in.email = session ? json_string(*session, "email").value_or("?") : "?";
    in.device_name = device_name();
  }
  in.snapshot = snapshot();
  in.health = health_.load_text();
  // Pending is judged by the file do_disable writes and cancel_disable removes.
  in.disable_pending = std::filesystem::exists(disable_request_path());
  return orbitkeeper::build_menu(in, menu_actions());
}

void TrayApp::rebuild_menu() {
  auto shown = icon();
  if (!shown) return;
  try {
    shown->set_menu(build_menu());
  } catch (const std::exception& e) {
    log(std::string("tray: could not rebuild menu: ") + e.what());
  }
}

MenuActions TrayApp::menu_actions() {
  // Each menu click only hands the member function to the runner, so the menu's thread never waits
  // on a dialog or request.
  auto on_action_thread = [this](void (TrayApp::*operation)()) {
    return [this, operation] { ports_.run_action([this, operation] { (this->*operation)(); }); };
  };
  MenuActions actions;
  actions.log_in = on_action_thread(&TrayApp::do_login);
  actions.log_out = on_action_thread(&TrayApp::do_logout);
  actions.open_dashboard = on_action_thread(&TrayApp::open_dashboard);
  actions.quit = on_action_thread(&TrayApp::do_quit);
  actions.new_mission = on_action_thread(&TrayApp::do_new_mission);
  actions.switch_mission = on_action_thread(&TrayApp::do_switch_mission);
  actions.disable = on_action_thread(&TrayApp::do_disable);
  // Deleting one file needs no thread of its own and asks nothing.
  actions.cancel_disable = [this] { cancel_disable(); };
  // The rule is copied into the action, so it survives after the menu callback returns.
  actions.add_here = [this](const ScopedRule& rule) { ports_.run_action([this, rule] { do_add_here(rule); }); };
  return actions;
}

void TrayApp::flash_capture() {
  if (!flash_on_capture_) return;
  auto shown = icon();
  if (!shown) return;
  shown->set_image(TrayImage::kFlash);
  // Each flash takes a new serial. The delayed reset restores the resting image only if no newer
  // flash has started since.
  const std::uint64_t serial = ++look_->flash_serial;
  // A later flash supersedes this one's reset, which then does nothing.
  std::thread([shown, look = look_, serial] {
    std::this_thread::sleep_for(std::chrono::duration<double>(CAPTURE_FLASH_SECONDS));
    if (look->flash_serial == serial) shown->set_image(look->resting());
  }).detach();
}

void TrayApp::set_warning_tint(bool on) {
  look_->warning_tint = on;
  if (auto shown = icon()) shown->set_image(look_->resting());
}

std::optional<std::string> TrayApp::locked_reason() {
  // The local guard is checked first. The server is asked only when logged in.
  auto [active, detail] = read_guard(ports_.clock->wall());
  if (active) return detail;
  if (is_logged_in() && client_.session_active(GATE_TIMEOUT_SECONDS)) return std::string("a rule is active");
  return std::nullopt;
}

void TrayApp::do_quit() {
  if (auto reason = locked_reason()) {
    log("tray: quit refused (" + *reason + ")");
    info("Locked", LOCKED_MESSAGE);
    return;
  }
  log("tray: quit");
  // stand_down writes its marker only on a managed install.
  stand_down();
  ports_.exit_process(0);
}

void TrayApp::stand_down() {
  if (!is_managed_install()) return;
  try {
    ensure_state_dir();
    char at[64];
    // Writes e.g. {"at": 12.500000} with the current wall time.
    std::snprintf(at, sizeof at, "{\"at\": %.6f}", ports_.clock->wall());
    write_text_file(stand_down_marker_path(), at);
  } catch (const std::exception& e) {
    log(std::string("tray: could not write stand-down marker: ") + e.what());
  }
}

std::string TrayApp::dashboard_url(const std::string& fragment) const {
  return client_.server_url() + "/app" + fragment;
}

void TrayApp::open_dashboard() {
  std::optional<std::string> failure =
      ports_.open_url ? ports_.open_url(dashboard_url()) : std::optional<std::string>("no browser");
  if (failure) info("Could Not Open Dashboard", *failure);
}

void TrayApp::do_logout() {
  if (client_.session_active(GATE_TIMEOUT_SECONDS)) {
    log("tray: log out refused (a session is running)");
    info("Locked", LOCKED_MESSAGE);
    return;
  }
  // The replies to both posts are ignored. The session file is removed whatever they say.
  client_.api_post("/devices/tamper", {{"kind", "app.signed_out"}});
  client_.api_post("/auth/logout", Json::object());
  moderator_cache_ = -1;
  std::error_code ec;
  std::filesystem::remove(session_path(), ec);
  log("tray: logged out");
  refresh_state();
}

void TrayApp::info(const std::string& title, const std::string& message) {
  // With no dialog host the message is silently dropped.
  if (ports_.dialogs) ports_.dialogs->show_info(title, message);
}

bool TrayApp::confirm(const std::string& title, const std::string& message, const std::string& button) {
  // Returns false when there is no dialog host, so every confirmed step is skipped.
  return ports_.dialogs && ports_.dialogs->ask_confirm(title, message, button);
}

}  // namespace orbitkeeper
