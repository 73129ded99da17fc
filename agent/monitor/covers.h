#pragma once
// The block cover and the forced break: the two escalation ladders and a
// cover's length, the cover windows over every display and the page each new
// window gets, appeals against a cover, and the breaks the service orders.
// A break and a cooldown are one concern here because they share one set of
// windows, one page template and one deadline the page counts down, and a
// served break empties the ladders: apart they would reach into each other
// under two locks.
//
// Threads: the scan-loop thread raises and serves covers and holds there until
// they end; page messages arrive on the web-view host's message thread; an
// appeal runs on a service worker; replies are folded on the scan loop and on
// mission workers. The deadlines are monotonic seconds (they count time
// asleep, and a wall clock set back or forward moves none of them).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/covers/shield.h"
#include "agent/sensing/image.h"
#include "agent/service/server_client.h"
#include "agent/service/service_frame.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// Heading of the forced-break page when the service names none.
inline constexpr const char* FORCED_BREAK_MESSAGE =
    "Too many infractions, time for some fresh air, go for a walk";
/// Seconds between polls of the service's break meter.
inline constexpr double PEER_CHECK_EVERY = 8;

/// What the covers reach of the other concerns and of the loop, filled by the
/// Monitor's wiring.
struct CoverHooks {
  /// A new block ("block") or break ("break") cover starts its check-in row,
  /// linked to the block's infraction and the mission it strayed from.
  std::function<void(const std::string& moment, const std::optional<std::string>& log_id,
                     const std::optional<std::string>& mission_id)>
      start_cover_checkin;
  /// A cover is going up: the corner card showing goes.
  std::function<void()> clear_card_for_cover;
  /// The cover's windows went down: its page's next showing claims a check-in row again.
  std::function<void(const std::string& surface)> forget_checkin_claim;
  /// The id of the running session mission; nullopt when none runs.
  std::function<std::optional<std::string>()> running_mission_id;
  /// The handler for the messages of one cover's page (by the cover's serial).
  std::function<MessageHandler(std::uint64_t cover)> page_handler;
  /// A cover or break ended: the scan starts afresh after its grace.
  std::function<void()> cover_ended;
};

class Covers {
 public:
  /// What a cover was raised for; replaced whole on the scan thread before a
  /// cover goes up and read by the appeal thread.
  struct CoverContext {
    std::uint64_t serial = 0;          ///< the cover's number; every cover gets a new one
    std::optional<std::string> meter;  ///< its ladder ("block", "mission"), or none
    std::optional<std::string> reason, rule, keyword, activity, log_id, frame, note;
    std::optional<double> ladder_stamp;  ///< the entry this cover added to its ladder
  };

  /// blocking is the loop's gate, set while a cover or break is up; cfg and
  /// server outlive the covers. web_view may be null (no cover windows:
  /// web_view_failure says why).
  Covers(const Settings& cfg, ServerClient& server, std::atomic<bool>& blocking, bool dev_mode,
         std::shared_ptr<Clock> clock, LogFn log, WebViewHost* web_view,
         const std::string& web_view_failure, CoverHooks hooks);
  Covers(const Covers&) = delete;
  Covers& operator=(const Covers&) = delete;

  // Cooldowns (scan-loop thread).
  /// Raises a block cover for its length and holds the calling thread until
  /// it ends; a pending forced break is served in its place.
  void trigger_cooldown(const std::string& reason,
                        const std::optional<std::string>& meter = "block",
                        const std::optional<std::string>& rule = std::nullopt,
                        const std::optional<std::string>& keyword = std::nullopt,
                        const std::optional<std::string>& activity = std::nullopt,
                        const std::optional<std::string>& log_id = std::nullopt,
                        const ServiceFrame* frame = nullptr,
                        std::optional<double> cooldown_seconds = std::nullopt);
  /// Step 1 of a cooldown: prunes and counts the ladder, adds now to it and
  /// picks the length.
  double cooldown_length(const std::string& reason, const std::optional<std::string>& meter,
                         std::optional<double> given_seconds, double now);
  void wait_cooldown();
  /// The frame's Base64 JPEG to keep with a cover, or nullopt after logging why not.
  std::optional<std::string> encode_frame(const ServiceFrame& frame);
  /// The length the service's count of blocks fixes for the next block cover
  /// (used once); nullopt leaves the length to the ladder. Scan loop and
  /// mission workers.
  void set_server_block_seconds(std::optional<double> seconds);
  std::optional<double> server_block_seconds() const;
  /// The ladder's timestamps (a copy); "block" or "mission". Any thread.
  std::vector<double> ladder(const std::string& name) const;

  // The cover windows.
  /// Raises the block cover's windows (scan-loop thread).
  void show_overlay();
  /// Takes the windows down (scan-loop thread, and the Monitor as it goes).
  void hide_overlay();
  /// Whether the cover's windows are up. Any thread.
  bool overlay_visible() const;
  /// The page for one new cover window, with the seconds left filled in (the
  /// thread raising the windows and the cover's display-refresh thread).
  std::string overlay_page_for_new_display();
  /// Runs a script on every window of the block cover. Any thread.
  void run_on_page(const std::string& js);

  // Page messages (the host's message thread).
  /// Whether a page message comes from the cover up now (or names no cover):
  /// a late message from a cover that has gone must not act on the next one.
  bool from_current_cover(std::optional<std::uint64_t> from_cover) const;
  /// Development only: the cover or break up now ends in a few seconds.
  void fast_forward();

  // Appeals.
  /// Starts an appeal against the cover that is up, when it is the cover the
  /// appealing page belongs to (message thread).
  void begin_challenge(const std::string& argument,
                       std::optional<std::uint64_t> from_cover = std::nullopt);
  /// Asks the service and delivers its verdict (appeal worker).
  void run_challenge(const std::string& argument, const CoverContext& cover);
  /// Applies a verdict to its own cover; a cover that has ended meanwhile
  /// (even when another is up now) is left alone (appeal worker).
  void deliver_challenge(std::uint64_t cover, bool ok, const std::string& message);
  /// Runs the page's challengeResult callback on every window of the block cover.
  void deliver_challenge_to_page(bool ok, const std::string& message);

  // Forced breaks.
  /// Learns a break from a reply: its meter warning always, the deadline
  /// when the reply speaks of a break (scan loop and mission workers).
  void note_break(const BreakNews& reply);
  /// Polls the service's break meter, at most every PEER_CHECK_EVERY seconds
  /// (scan-loop thread).
  void maybe_check_break();
  /// Covers every display until the break's deadline, holding the calling
  /// (scan-loop) thread; false at once when no break is due.
  bool serve_break();
  /// The break's deadline; 0 when none is known. Any thread.
  double break_deadline() const { return break_deadline_; }
  /// Whether the service warned that one more block starts a break. Any thread.
  bool break_warning() const { return break_warning_; }
  /// Whether a break cover is up. Any thread.
  bool on_break() const { return on_break_; }

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }
  /// A cover length from the caller or the configuration, when it is a
  /// finite number of seconds, zero or more; anything else is logged and
  /// refused, since it would raise a cover that never ends or one reported
  /// with a negative length.
  std::optional<double> usable_length(std::optional<double> seconds, const std::string& source);

  const Settings& cfg_;
  ServerClient& server_;
  std::atomic<bool>& blocking_;
  const bool dev_mode_;
  std::shared_ptr<Clock> clock_;
  LogFn log_;
  CoverHooks hooks_;
  std::unique_ptr<Shield> block_overlay_;

  mutable std::mutex ladders_mutex_;
  std::map<std::string, std::vector<double>> meters_{{"block", {}}, {"mission", {}}};

  mutable std::mutex cover_mutex_;
  CoverContext cover_;
  bool cover_up_ = false;  ///< guarded by cover_mutex_; until the cover's deadline passed
  std::optional<std::string> overlay_page_template_;  ///< guarded by cover_mutex_
  std::string break_message_ = FORCED_BREAK_MESSAGE;  ///< guarded by cover_mutex_
  std::optional<double> server_block_seconds_;        ///< guarded by cover_mutex_

  // Written from page and reply threads too, each as a whole value.
  std::atomic<double> current_cooldown_seconds_;
  std::atomic<double> cooldown_deadline_{0};
  std::atomic<bool> break_warning_{false};
  std::atomic<double> break_deadline_{0};
  /// Set while a forced-break cover is up: the cover's windows get the break page.
  std::atomic<bool> on_break_{false};
  double last_break_check_ = -PEER_CHECK_EVERY;  ///< scan-loop thread only
};

}  // namespace orbitkeeper
