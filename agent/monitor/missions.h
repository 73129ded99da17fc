#pragma once
// Session missions: what the service says of the running mission, and the
// Every Use prompt that asks what a session is for (the same cover, asked
// from the tray, switches missions). The service names and times every
// mission; the agent only asks and folds in what it says.
//
// Threads: note_reply runs on the scan-loop thread and on the mission
// workers (service background jobs started here); the prompt's buttons come
// from its page's message thread; show_session_overlay also from the tray
// and a card's page.
// running_mission and ended_mission_id are read from any thread.

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/covers/shield.h"
#include "agent/notifications/notifier.h"
#include "agent/service/server_client.h"
#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"
#include "common/rules/activation.h"

namespace orbitkeeper {

/// Least time between two raisings of the Every Use prompt.
inline constexpr double SESSION_PROMPT_COOLDOWN_SECONDS = 120;

/// A mission's id as text (a text id as it is, any other value in its JSON
/// form); nullopt when the mission is no map or has no id.
std::optional<std::string> mission_id_of(const Json& mission);

/// What missions reach outside themselves; the Monitor's wiring fills them.
struct MissionHooks {
  /// The account's settings as the last reply gave them (scan-loop thread).
  std::function<Json()> settings;
  /// Where the device is, for Every Use's scope (scan-loop thread).
  std::function<ActivationContext()> activation;
  /// Asks the location provider, when there is one, for a fresh position
  /// with the reason.
  std::function<void(const std::string& why)> refresh_location;
  /// Whether a block or break cover is up.
  std::function<bool()> blocking;
  /// Folds a reply a mission worker got into everything the agent knows.
  std::function<void(const ReplyNews& reply)> fold_reply;
  /// The prompt page's messages, gated against the owner's end.
  MessageHandler page_message;
  /// The prompt went down: its check-in claim is spent.
  std::function<void()> prompt_closed;
  /// A mission ended with no cover up: offers its check-in card (on a
  /// service worker).
  std::function<void()> offer_end_card;
};

class Missions {
 public:
  Missions(ServerClient& server, std::shared_ptr<Clock> clock, std::shared_ptr<Notifier> notifier,
           LogFn log, WebViewHost* web_view, const std::string& web_view_failure,
           MissionHooks hooks);
  Missions(const Missions&) = delete;
  Missions& operator=(const Missions&) = delete;

  /// Folds a reply's mission fields (only maps are read): Every Use's state,
  /// the prompt's pre-fill and resume offer, and the running mission.
  void note_reply(const ReplyNews& reply);
  /// The running session mission (a map), or null.
  Json running_mission() const;
  /// The check-in moment a mission-end card would file against.
  std::optional<std::string> ended_mission_id() const;

  /// True when Every Use is on and in scope here; logs a changed scope note
  /// (scan-loop thread).
  bool session_missions_enabled();
  /// Raises the Every Use prompt when every guard allows (scan-loop thread).
  void maybe_ask_session_mission(const std::string& why = "");
  void ask_session_mission();
  /// Raises the prompt cover; switching: asked from the tray, and can be
  /// backed out of. Does nothing while the prompt is up. Any thread but the
  /// web-view host's GUI thread.
  void show_session_overlay(bool switching = false);
  void hide_session_overlay();
  /// Whether the prompt was raised and has not been answered: it covers
  /// every display like a block does.
  bool prompt_open() const { return prompt_open_; }
  /// Whether the prompt's windows are up.
  bool prompt_showing() const { return prompt_->visible(); }
  /// Runs a script on every window of the prompt.
  void run_prompt_script(const std::string& js) const { prompt_->evaluate_js(js); }

  /// The prompt page's buttons, routed from its messages.
  void submit_session_mission(const std::string& description,
                              const std::vector<std::string>& emotions, const std::string& note);
  void resume_session_mission();
  void cancel_session_mission();

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }
  void start_session_mission(const std::string& description, std::vector<std::string> emotions,
                             const std::string& note, bool switching);
  void resume_on_service();

  ServerClient& server_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Notifier> notifier_;
  LogFn log_;
  MissionHooks hooks_;
  std::unique_ptr<Shield> prompt_;

  // The prompt's flags are written from the scan loop, the tray and the
  // page's message thread, each as a whole value.
  std::atomic<bool> prompt_open_{false};
  std::atomic<bool> switching_{false};
  std::atomic<double> last_prompt_{-std::numeric_limits<double>::infinity()};
  std::optional<std::string> every_use_note_;  ///< scan-loop thread only

  // What the service says of missions; written by the scan loop and the
  // mission workers, read from page threads.
  mutable std::mutex mutex_;
  std::optional<bool> every_use_active_;
  Json mission_;                  ///< the running mission, or null
  Json example_session_mission_;  ///< the prompt's pre-fill, or null
  Json resumable_mission_;        ///< the offer to continue, or null
  std::optional<std::string> ended_mission_id_;
};

}  // namespace orbitkeeper
