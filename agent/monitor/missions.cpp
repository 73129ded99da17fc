// Session missions: the Every Use prompt that asks what a session is for,
// the same cover asked from the tray to switch missions, and starting,
// resuming and switching missions on the service. The service names and
// times every mission; the agent only asks and folds in what it says.

#include "agent/monitor/missions.h"

#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/pages/session_page.h"

namespace orbitkeeper {

Missions::Missions(ServerClient& server, std::shared_ptr<Clock> clock,
                   std::shared_ptr<Notifier> notifier, LogFn log, WebViewHost* web_view,
                   const std::string& web_view_failure, MissionHooks hooks)
    : server_(server),
      clock_(std::move(clock)),
      notifier_(std::move(notifier)),
      log_(std::move(log)),
      hooks_(std::move(hooks)),
      prompt_(std::make_unique<Shield>(log_, web_view, web_view_failure)) {}

bool Missions::session_missions_enabled() {
  const Json settings = hooks_.settings();
  std::optional<bool> active;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active = every_use_active_;
  }
  bool on = active ? *active : json_truth(settings.value("everyUseMission", Json()));
  if (!on) return false;
  std::optional<bool> state = every_use_state(settings.value("everyUseMissionActivation", Json()),
                                              hooks_.activation(), clock_->wall());
  std::string note = !state.has_value() ? "on, but the location is unknown \u2014 quiet until a fix lands"
                     : *state           ? "in scope here"
                                        : "on, but not in scope here";
  if (note != every_use_note_) {
    every_use_note_ = note;
    log("session mission: Every Use is " + note + ".");
    if (!state) hooks_.refresh_location("Every Use needs a current position");
  }
  return state == true;
}

void Missions::maybe_ask_session_mission(const std::string& why) {
  if (!session_missions_enabled() || running_mission().is_object()) return;
  if (prompt_open_) return;
  double now = clock_->monotonic();
  if (now - last_prompt_ < SESSION_PROMPT_COOLDOWN_SECONDS) return;
  last_prompt_ = now;
  if (!why.empty()) log("session mission: asking (" + why + ")");
  ask_session_mission();
}

void Missions::ask_session_mission() {
  if (prompt_open_ || running_mission().is_object() || !session_missions_enabled()) return;
  show_session_overlay(false);
}

void Missions::show_session_overlay(bool switching) {
  if (prompt_->visible()) return;
  switching_ = switching;
  std::string page;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    page = session_overlay_html(example_session_mission_, switching, resumable_mission_);
  }
  // The page is fixed text, so a display attached later gets the same page.
  bool shown = prompt_->present(page, hooks_.page_message);
  if (shown) {
    prompt_open_ = true;
  } else {
    prompt_->dismiss();
    switching_ = false;
  }
}

void Missions::hide_session_overlay() {
  prompt_->dismiss();
  hooks_.prompt_closed();
  prompt_open_ = false;
  switching_ = false;
  // A failed start is asked again no sooner than the prompt's pause.
  last_prompt_ = clock_->monotonic();
}

void Missions::submit_session_mission(const std::string& description,
                                      const std::vector<std::string>& emotions,
                                      const std::string& note) {
  if (!prompt_->visible()) return;
  bool switching = switching_;
  hide_session_overlay();
  // No title travels: the service names the mission from the description.
  server_.in_background("session-mission-start", [=, this](ServerClient&) {
    start_session_mission(description, emotions, note, switching);
  });
}

void Missions::start_session_mission(const std::string& description,
                                     std::vector<std::string> emotions, const std::string& note,
                                     bool switching) {
  if (switching) server_.end_session_mission("switched mission");
  std::optional<Json> started = server_.start_session_mission(description);
  if (!started) {
    log("session mission: could not be started");
    if (switching) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        mission_ = nullptr;
      }
      deliver(notifier_.get(), "Could not switch mission",
              "The mission you were on has ended and the new one could not be started. You'll be "
              "asked again on the next wake.",
              "", std::nullopt, log_);
    }
    return;
  }
  hooks_.fold_reply(mission_news(*started));
  emotions = clean_emotion_list(Json(emotions));
  std::string trimmed = clean_emotion_note(note);
  if (emotions.empty() && trimmed.empty()) return;
  // The check-in waits for the mission: it carries the new mission's id.
  server_.submit_emotion("mission_start", emotions, std::nullopt, mission_id_of(*started),
                         trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed));
}

void Missions::resume_session_mission() {
  if (!prompt_open_ || switching_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!resumable_mission_.is_object()) return;
  }
  hide_session_overlay();
  server_.in_background("session-mission-resume", [this](ServerClient&) { resume_on_service(); });
}

void Missions::resume_on_service() {
  std::optional<Json> resumed = server_.resume_session_mission();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resumable_mission_ = nullptr;
  }
  if (!resumed) {
    log("session mission: could not be continued \u2014 will ask again");
    last_prompt_ = 0;
    return;
  }
  hooks_.fold_reply(mission_news(*resumed));
}

void Missions::cancel_session_mission() {
  if (!prompt_open_ || !switching_) return;
  log("session mission: switch cancelled \u2014 the running mission stands.");
  hide_session_overlay();
}

}  // namespace orbitkeeper
