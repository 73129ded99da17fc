#pragma once
// The agent's run-time state and its scan loop. The Monitor keeps the loop
// and its gates (loop.cpp), the scan (scan.cpp) and the wiring (monitor.cpp).
// Each concern it owns is a class of its own in a header beside this one
// (covers.h, zones.h, missions.h, checkins.h, cards.h), reached by an
// accessor; the operations still declared here live in the file named for
// their concern (limits.cpp, domain_visits.cpp, replies.cpp, ...).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/covers/pages/cover_constants.h"
#include "agent/covers/shield.h"
#include "agent/covers/shield_handler_gate.h"
#include "agent/covers/web_view_host.h"
#include "agent/domain_visit_record.h"
#include "agent/monitor/cards.h"
#include "agent/monitor/checkins.h"
#include "agent/monitor/covers.h"
#include "agent/monitor/missions.h"
#include "agent/monitor/power_listener.h"
#include "agent/monitor/zones.h"
#include "agent/notifications/notifier.h"
#include "agent/sensing/capture.h"
#include "agent/sensing/foreground_source.h"
#include "agent/sensing/frame_hash.h"
#include "agent/sensing/image.h"
#include "agent/sensing/keyword_list.h"
#include "agent/sensing/sensing_ports.h"
#include "agent/sensing/site.h"
#include "agent/service/server_client.h"
#include "agent/service/service_frame.h"
#include "agent/tray/tray_port.h"
#include "common/autostart.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/json.h"
#include "common/log.h"
#include "common/rules/activation.h"

namespace orbitkeeper {

inline constexpr double WAKE_PROMPT_GRACE_SECONDS = 8;
inline constexpr double STILL_RECHECK_EVERY = 60;
inline constexpr double HEARTBEAT_PERIOD_SECONDS = 30;
inline constexpr double STILL_REPORT_EVERY = 30;
inline constexpr double STILL_INPUT_IDLE_LIMIT = 300;

/// Blocked-domain rules older than this (seconds) are not used.
inline constexpr double DOMAIN_RULES_MAX_AGE = 120;
/// The cover for a blocked-domain visit whose report could not be delivered.
inline constexpr double UNDELIVERED_DOMAIN_COVER_SECONDS = 30;

/// Everything the Monitor reaches outside itself.
struct MonitorPorts {
  LogFn log;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<LocationSource> location;
  std::shared_ptr<WifiProbe> wifi;
  SensingPorts sensing;             ///< a null port answers its "unavailable" value
  PowerListenerFactory power;       ///< empty: power notifications unavailable
  std::shared_ptr<Notifier> notifier;  ///< null: notifications unavailable
  WebViewHost* web_view = nullptr;     ///< null: no cover windows (headless)
  std::string web_view_failure;        ///< why there is no web-view host
  /// Removes the logon registration (a due disable request on an unmanaged install).
  std::function<AutostartResult()> unregister_agent = orbitkeeper::unregister_agent;
  /// Ends the process at once with that exit code, running no destructors.
  std::function<void(int)> exit_process = [](int code) { std::_Exit(code); };
};

class Monitor {
 public:
  Monitor(Settings cfg, MonitorPorts ports);
  /// Shuts out page messages still on their way, takes any cover down, and
  /// waits for background work that reaches back into the Monitor (appeals)
  /// before the members go.
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Loop and gates.
  void run_loop();
  /// One pass of the loop (steps "gap" to "scan"); reference is the previous pass's start.
  void run_pass(double& reference);
  void scan_once();
  void wait_for_next_scan();
  void maybe_heartbeat();
  void note_scan_loop_success();
  double sleep_gap() const;
  /// The configured scan_interval, or the default 10 when it is not a
  /// positive finite number (zero would make the loop spin).
  double scan_interval() const;

  // Power and session events (on the listener's thread).
  void start_power_listener();
  void on_suspend();
  void on_resume();
  void on_unlock();

  // Tray.
  void flash_tray();

  // Time limits and still frames.
  void warn_time_limit(const LimitWarning& warning);
  void report_still_frame();

  // The concerns the Monitor owns.
  Covers& covers() { return covers_; }
  Zones& zones() { return zones_; }

  // Cover pages.
  /// Routes a message posted by a cover page (the block cover's or the
  /// session prompt's) to the operation it asks for; from_cover is the serial
  /// of the cover whose page sent it (nullopt: the cover up now). The host's
  /// message thread.
  void overlay_message(const std::string& body,
                       std::optional<std::uint64_t> from_cover = std::nullopt);
  bool is_privileged() const { return dev_mode; }

  // Service replies.
  /// Folds one service reply into what the agent knows, handing each part to
  /// its concern. Scan-loop thread, and the mission workers with the mission
  /// they got.
  void note_mission(const ReplyNews& reply);
  /// Whether the zone's pre-chosen actions include the mission prompt; true
  /// for an unknown or absent zone.
  bool zone_offers_mission(const std::optional<std::string>& zone_id) const;

  // The concerns the Monitor owns.
  Missions& missions() { return missions_; }
  Cards& cards() { return cards_; }
  Checkins& checkins() { return checkins_; }

  // Deregistration and disable.
  void handle_deregistered();
  bool check_disable_request();

  // Rule alerts.
  /// Delivers a reply's rule-change alerts as desktop notifications.
  void note_rule_alerts(const ReplyNews& reply);

  // Blocked domains: a hook of the loop.
  /// True when the browser tab in front is on a blocked host (reported or
  /// not); reports a visit's event and raises its cover when due.
  bool check_domain_visit();
  /// Fetches the keywords and the blocked-domain rules when due.
  void maybe_refresh_blocklist();

  /// The account's settings as the last reply that carried them gave them
  /// (a copy; an empty map before any). Any thread.
  Json settings() const;
  /// Whether the service wants the screen judged; nullopt until a reply has
  /// said. Any thread.
  std::optional<bool> judging_needed() const;

  Settings cfg;
  ServerClient server;
  bool dev_mode;

  // The deadlines, pauses and throttles kept here (the cover and break
  // deadlines and the ladders' timestamps below too) are monotonic seconds:
  // that clock counts time asleep, so sleep still runs them down as the wall
  // clock would, while a wall clock set back or forward moves none of them.
  // The wall clock stays for what is stored, sent or tied to the calendar.
  std::atomic<bool> blocking{false};
  std::atomic<double> scan_paused_until{0};
  double last_full_scan_at = 0;
  int last_screens = 1;
  bool was_gated = false;
  bool was_inactive = false;
  bool capture_lost = false;
  std::atomic<double> last_heartbeat{0};        ///< 0 sends one on the next pass
  std::atomic<double> wake_prompt_deadline{0};  ///< 0 when no grace runs
  double scan_loop_started_at;
  /// Monotonic seconds; NaN until the first successful pass.
  std::atomic<double> last_scan_loop_at{std::numeric_limits<double>::quiet_NaN()};
  /// Monotonic seconds; NaN when no floor is set.
  std::atomic<double> scan_health_floor{std::numeric_limits<double>::quiet_NaN()};
  std::shared_ptr<TrayPort> tray;
  std::unique_ptr<PowerListener> power;

  // Scan.
  std::optional<FrameSignature> prev_hash;
  KeywordList keywords;

  // Blocked-domain visits; made at the first check.
  std::unique_ptr<DomainVisits> domain_visits;

  // Time limits and still frames.
  double last_still_at = -std::numeric_limits<double>::infinity();

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }

  // What the replies say of the account. Replies are folded on the scan
  // loop and on the mission workers, and read on both.
  mutable std::mutex reply_state_mutex_;
  Json settings_ = Json::object();         ///< guarded by reply_state_mutex_
  std::optional<bool> judging_needed_;     ///< guarded by reply_state_mutex_
  /// Set by a fold that switches judging back on: the scan loop's next scan
  /// is a full one, never skipped as a still frame (prev_hash is the scan
  /// loop's own).
  std::atomic<bool> full_scan_due_{false};
  /// The day each time-limit warning was last shown, by rule (scan-loop thread only).
  std::map<std::string, std::string> limit_warned_;
  /// The lock probe's signals; all off without a probe.
  LockSignals lock_signals();
  /// A captured frame with what it is compared by for still frames.
  struct ScanFrame {
    FrontWindow front;
    FrameSignature signature;
  };
  /// Captures every display into shot_ and signs the frame; nullopt when the
  /// capture returned nothing (logged, and reported once per loss).
  std::optional<ScanFrame> take_frame();
  /// The configured hash_skip_distance.
  int skip_distance() const;
  void scan_keyword_hit(const std::string& hit, const std::string& text, const ScreenCapture& shot,
                        const FrontWindow& front, const std::string& site);
  void scan_without_hit(const std::string& text, const ScreenCapture& shot,
                        const FrontWindow& front, const std::string& site);
  std::string foreground_site(const FrontWindow& front);
  /// A scan's frame as the service gets it, for the displays of the last capture.
  ServiceFrame service_frame(const Image& frame) const;
  ShieldHandlerGate page_gate_;

  WebViewHost* web_view_;
  std::string web_view_failure_;

  LogFn log_;
  std::shared_ptr<Clock> clock_;
  SensingPorts sensing_;
  ScreenCapture shot_;  ///< scan-loop thread only: the last capture, refilled by the next
  /// The last scan found a claimed lock and a still frame: the per-second
  /// domain checks between scans believe the claim only then (scan-loop thread only).
  bool claimed_lock_still_ = false;
  /// A claimed lock was not believed on the last scan; its line is logged once per stretch.
  bool lock_doubted_ = false;
  PowerListenerFactory power_factory_;
  std::shared_ptr<Notifier> notifier_;
  std::shared_ptr<WifiProbe> wifi_;  ///< also the ServerClient's
  std::shared_ptr<LocationSource> location_;  ///< also the ServerClient's; may be null
  std::function<AutostartResult()> unregister_agent_;
  std::function<void(int)> exit_process_;
  std::unique_ptr<SiteLookup> site_lookup_;

  // The concerns, last: their wiring reaches the members above.
  MissionHooks mission_hooks();
  CheckinHooks checkin_hooks();
  CardHooks card_hooks();
  CoverHooks cover_hooks();
  ZoneHooks zone_hooks();
  Checkins checkins_;
  Cards cards_;
  Missions missions_;
  Covers covers_;
  Zones zones_;
};

}  // namespace orbitkeeper
