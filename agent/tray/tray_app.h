#pragma once
// The tray: the notification-area icon and its menu, the state it shows
// (refreshed every 15 s from the service, the shared files and the scan
// loop's liveness), the gate on Quit and Log Out, the login cover, and the
// actions behind the menu.

#include <atomic>
#include <condition_variable>
#include <thread>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agent/covers/shield.h"
#include "agent/location/location_source.h"
#include "agent/tray/dialog_host.h"
#include "agent/tray/login_cover.h"
#include "agent/tray/tray_action.h"
#include "agent/tray/tray_client.h"
#include "agent/tray/tray_icon.h"
#include "agent/tray/tray_port.h"
#include "agent/tray/tray_state.h"
#include "common/clock.h"
#include "common/config.h"

namespace orbitkeeper {

/// What the tray needs from the system. Tests pass fakes.
struct TrayPorts {
  LogFn log;
  std::shared_ptr<Clock> clock;
  WebViewHost* web_view = nullptr;           ///< the login cover's host; null: none
  TrayIconFactory make_icon;                 ///< empty: no tray icon facility
  std::shared_ptr<DialogHost> dialogs;       ///< null: every question answers "no"
  /// Opens a link in the default browser: nullopt when it started, else why not.
  std::function<std::optional<std::string>(const std::string&)> open_url;
  /// Asks the system to start the agent again (the stall restart).
  std::function<bool()> restart_agent;
  /// Ends the process at once with that code, running no destructors.
  std::function<void(int)> exit_process = [](int code) { std::_Exit(code); };
  ActionRunner run_action = detached_action_runner();
  /// Where the icon's images are written.
  std::filesystem::path image_folder;
};

/// The running scan loop as the tray sees it.
struct MonitorLink {
  std::function<ScanLiveness()> liveness;
  /// Silence before this monotonic time does not count as a stall.
  std::function<void(double)> set_scan_health_floor;
  /// Finds this PC's place strictly enough to add it to a rule (the place
  /// finder over the Monitor's location provider); throws PlaceError with a
  /// sentence for the user. Empty: no position to add.
  std::function<LocationFix(const std::function<void(const std::string&)>& say)> find_place;
  /// Shows the full-screen session prompt in switching mode.
  std::function<void()> switch_mission;
};

class TrayApp final : public TrayPort {
 public:
  TrayApp(Settings cfg, TrayPorts ports);
  ~TrayApp() override;
  TrayApp(const TrayApp&) = delete;
  TrayApp& operator=(const TrayApp&) = delete;

  /// Hands the tray the running scan loop. Call once, before start.
  void attach_monitor(MonitorLink monitor);

  /// Makes the images and the icon (logging one line when there is none),
  /// starts the state loop, and opens the login cover 1.5 s later when
  /// nobody is logged in. Returns at once.
  void start();
  /// The first half of start: the images and the icon with a first menu.
  void create_icon();

  // What the menu shows.
  bool is_logged_in() const;
  TraySnapshot snapshot() const;
  std::string scan_health() const { return health_.load_text(); }
  /// One blocking refresh of the snapshot; publishes the menu on a change.
  void refresh_state();
  /// One pass of the state loop (floor after a sleep, refresh, health, stall restart).
  void state_pass();
  /// The menu as it would be published now.
  std::vector<MenuItem> build_menu();
  void rebuild_menu();

  // TrayPort, from the scan-loop thread.
  void flash_capture() override;
  void set_warning_tint(bool on) override;

  // The gate, quitting and the dashboard.
  /// Why Quit is refused now, or nullopt.
  std::optional<std::string> locked_reason();
  void do_quit();
  void stand_down();
  std::string dashboard_url(const std::string& fragment = "") const;
  void open_dashboard();

  // Login and logout.
  void do_login() { login_.do_login(); }
  LoginCover& login_cover() { return login_; }
  void do_logout();

  // Actions behind the menu.
  void do_new_mission();
  void do_switch_mission();
  void do_add_here(const ScopedRule& rule);
  void do_disable();
  void cancel_disable();

 private:
  /// A thread-safe text (the scan health).
  class Text {
   public:
    explicit Text(std::string value) : value_(std::move(value)) {}
    std::string load_text() const {
      std::lock_guard<std::mutex> lock(mutex_);
      return value_;
    }
    void store(std::string value) {
      std::lock_guard<std::mutex> lock(mutex_);
      value_ = std::move(value);
    }

   private:
    mutable std::mutex mutex_;
    std::string value_;
  };

  void log(const std::string& line) const {
    if (ports_.log) ports_.log(line);
  }
  MenuActions menu_actions();
  std::string health_title() const;
  ScanLiveness liveness() const;
  void info(const std::string& title, const std::string& message);
  bool confirm(const std::string& title, const std::string& message, const std::string& button);
  std::shared_ptr<TrayIcon> icon() const;
  std::string post_error(const HttpResponse& reply) const;

  const Settings cfg_;
  TrayPorts ports_;
  TrayClient client_;
  const bool flash_on_capture_;
  Shield login_shield_;
  LoginCover login_;

  mutable std::mutex state_mutex_;  // guards snapshot_
  TraySnapshot snapshot_;
  std::atomic<int> moderator_cache_{-1};  // -1 not asked yet, else 0 or 1
  Text health_{"starting"};
  /// What the resting image depends on, shared with the flash timer's thread,
  /// which may outlive a pass of anything else.
  struct IconLook {
    std::atomic<bool> warning_tint{false};
    std::atomic<bool> stalled{false};
    std::atomic<std::uint64_t> flash_serial{0};
    TrayImage resting() const {
      return stalled ? TrayImage::kError : warning_tint ? TrayImage::kWarning : TrayImage::kBase;
    }
  };
  const std::shared_ptr<IconLook> look_ = std::make_shared<IconLook>();
  std::optional<double> last_pass_;  // state loop only

  mutable std::mutex icon_mutex_;  // guards icon_
  std::shared_ptr<TrayIcon> icon_;
  std::map<TrayImage, std::filesystem::path> images_;
  MonitorLink monitor_;
  bool monitor_attached_ = false;
  std::thread state_thread_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;  // guarded by stop_mutex_
  /// Waits that long, or until the destructor; false when stopping.
  bool pause(double seconds);
};

}  // namespace orbitkeeper
