#pragma once
// Check-ins and journaling: the daily check-in nudge, the check-in slot a
// cover or the session prompt claims before it shows its emotion row, and the
// block and break covers' own rows (CheckinRow), a new one per cover.
//
// Threads: note_checkin_due runs wherever a reply is folded (the scan-loop
// thread, the mission workers); start_cover_checkin on the scan-loop thread
// as a cover goes up; the claims and the emotions from the pages' message
// threads; forget_checkin_claim wherever a cover goes down. The claim's
// answer arrives on a service worker.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "agent/monitor/checkin_row.h"
#include "agent/notifications/notifier.h"
#include "agent/service/server_client.h"
#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// The local calendar date of a wall-clock time, as "YYYY-MM-DD".
std::string local_date(double wall);

/// What check-ins reach outside themselves; the Monitor's wiring fills them.
/// A surface is "cover" (the block or break cover) or "session" (the prompt).
struct CheckinHooks {
  /// Whether the surface's cover is up.
  std::function<bool(const std::string& surface)> showing;
  /// Runs a script on every window of the surface's cover.
  std::function<void(const std::string& surface, const std::string& js)> run_script;
};

class Checkins {
 public:
  Checkins(ServerClient& server, std::shared_ptr<Clock> clock, std::shared_ptr<Notifier> notifier,
           LogFn log, CheckinHooks hooks);
  Checkins(const Checkins&) = delete;
  Checkins& operator=(const Checkins&) = delete;

  /// The daily check-in nudge: one notification a day while the service says one is due.
  void note_checkin_due(const ReplyNews& reply);

  /// A page asks whether it may show its check-in row ("cover" or "session").
  /// One claim per showing answers every copy of the page.
  void begin_checkin_claim(const std::string& surface);
  /// The surface's cover went down: its next showing claims again.
  void forget_checkin_claim(const std::string& surface);

  /// A new block ("block") or break ("break") cover starts with no row; a
  /// block's row links to its infraction, and to the mission it strayed from.
  void start_cover_checkin(const std::string& moment,
                           const std::optional<std::string>& log_id = std::nullopt,
                           const std::optional<std::string>& mission_id = std::nullopt);
  /// A cover page's whole selection (ignored while no cover is up).
  void begin_emotion(const Json& emotions);
  void begin_emotion_note(const std::string& note);

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }
  void reveal_checkin(const std::string& surface);
  std::shared_ptr<CheckinRow> cover_row() const;

  ServerClient& server_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Notifier> notifier_;
  LogFn log_;
  CheckinHooks hooks_;

  std::mutex nudge_mutex_;
  std::optional<std::string> notified_on_;  ///< date of the last nudge

  // Check-in slot claims per surface: pending (no answer yet) or the answer.
  // A claim's number tells its answer from that of a later showing's claim.
  struct CheckinClaim {
    std::optional<bool> granted;
    std::uint64_t number = 0;
  };
  std::mutex claims_mutex_;
  std::map<std::string, CheckinClaim> claims_;
  std::uint64_t claims_made_ = 0;

  // The check-in row of the cover up now; a new one per cover.
  mutable std::mutex row_mutex_;
  std::shared_ptr<CheckinRow> cover_row_;
  std::uint64_t cover_rows_ = 0;  ///< number of the cover row, for late failure callbacks
};

}  // namespace orbitkeeper
