#pragma once
// Corner cards and the warnings they show: one small always-on-top web-view
// window in the first display's bottom-right corner, for a warning, a warning
// to journal against while on a mission, or the check-in after a mission. One
// class, since a warning counts as shown while its card stands and a cover
// that takes the card down re-arms it: the card and the shown warnings are one
// state under one lock.
//
// Threads: show_card, hide_card and the warning operations from any thread
// but the web-view host's GUI thread (the scan loop, the tray, service
// workers); card_message and begin_card_note from the card page's message
// thread; clear_card_for_cover on the scan-loop thread as a cover goes up.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "agent/covers/shield_handler_gate.h"
#include "agent/covers/web_view_host.h"
#include "agent/monitor/checkin_row.h"
#include "agent/service/server_client.h"
#include "agent/tray/tray_port.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// The kinds of corner card.
inline constexpr const char* CARD_WARNING = "warning";
inline constexpr const char* CARD_WARNING_JOURNAL = "warning_journal";
inline constexpr const char* CARD_MISSION_END = "mission_end";

/// The evidence behind a warning as one line: a list's non-empty items, or a
/// map's "top" list, joined by " · "; any other map as "key: value" entries
/// joined the same way; anything else its text.
std::string factors_text(const Json& factors);

/// What the cards reach outside themselves; the Monitor's wiring fills them.
struct CardHooks {
  /// Whether a block or break cover is up.
  std::function<bool()> blocking;
  /// The card's "set a mission" button: raises the session prompt.
  std::function<void()> open_mission_prompt;
  /// The running mission's id; nullopt when none runs.
  std::function<std::optional<std::string>()> running_mission_id;
  /// The mission the mission-end card files against.
  std::function<std::optional<std::string>()> ended_mission_id;
  /// Whether a declared zone's actions include the mission prompt.
  std::function<bool(const std::optional<std::string>& zone_id)> zone_offers_mission;
  /// The tray, or null while there is none.
  std::function<std::shared_ptr<TrayPort>()> tray;
};

class Cards {
 public:
  /// gate shuts the cards' page messages out when the owner goes.
  Cards(ServerClient& server, WebViewHost* web_view, std::string web_view_failure,
        const ShieldHandlerGate& gate, LogFn log, CardHooks hooks);
  Cards(const Cards&) = delete;
  Cards& operator=(const Cards&) = delete;

  /// Raises a card (taking down the one showing) in the first display's
  /// bottom-right corner. warning_key: the shown-warning key of the warning
  /// the card is for.
  void show_card(const std::string& html, const std::string& kind,
                 const std::optional<std::string>& zone_id, const std::optional<std::string>& tier,
                 const std::optional<std::string>& warning_key = std::nullopt);
  void hide_card();
  /// A cover is going up and owns the screen: the card showing goes, and the
  /// warning it was for may show again on a reply after the cover.
  void clear_card_for_cover();
  bool card_showing() const;
  /// Routes a message posted by a card's page; from_card is the number of the
  /// card that sent it (nullopt: the card showing now).
  void card_message(const std::string& body, std::optional<std::uint64_t> from_card = std::nullopt);
  /// A note from a card: from the warning journal (warning) each one is a
  /// row of its own; from the mission-end card it joins that card's row.
  void begin_card_note(const std::string& note, bool warning);
  /// After a mission ends: the check-in card, when the service grants the
  /// slot and no cover is up (on a service worker).
  void offer_mission_end_card();

  /// A reply's "warning": the ambient tier tints the tray; the high tier
  /// raises the warning card once, when nothing else is on screen.
  void note_warning(const WarningNotice& warning);
  void set_warning_tint(bool on);
  /// Builds the warning card page and raises it as a warning or journal card.
  void raise_warning_card(const std::string& line, const std::string& detail, bool offer_mission,
                          const std::optional<std::string>& plan,
                          const std::optional<std::string>& message, bool journal,
                          const std::optional<std::string>& zone_id, const std::string& key);
  /// Whether the warning under key ("zone" + id, "line" + headline) has fired.
  bool warning_shown(const std::string& key) const;
  /// Marks the warning as fired; false when it already was.
  bool claim_warning(const std::string& key);
  /// The warning may fire again (a zone left re-arms its warning).
  void forget_warning(const std::string& key);

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }
  /// Forgets the card (under mutex_) and answers its window, for closing.
  WindowId take_card_locked();

  ServerClient& server_;
  WebViewHost* web_view_;
  std::string web_view_failure_;
  const ShieldHandlerGate& gate_;
  LogFn log_;
  CardHooks hooks_;

  // The card showing and the warnings fired. The card's window is made and
  // closed outside the lock.
  mutable std::mutex mutex_;
  WindowId card_window_ = 0;
  std::uint64_t cards_raised_ = 0;  ///< number of the card showing
  std::optional<std::string> card_kind_, card_zone_id_, card_tier_, card_warning_key_;
  std::shared_ptr<CheckinRow> card_checkin_;
  std::set<std::string> warning_shown_;  ///< keys of the warnings already fired
  bool tint_on_ = false;
};

}  // namespace orbitkeeper
