// Session missions: the Every Use prompt that asks what a session is for,
// the same cover asked from the tray to switch missions, and starting,
// resuming and switching missions on the service. The service names and
// times every mission; the agent only asks and folds in what it says.

#include "agent/covers/pages/card_page.h"
#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/pages/session_page.h"
#include "agent/monitor/monitor.h"

namespace orbitkeeper {

bool Monitor::session_missions_enabled() {
  bool on = every_use_active ? *every_use_active : json_truth(settings.value("everyUseMission", Json()));
  if (!on) return false;
  std::optional<bool> state = every_use_state(settings.value("everyUseMissionActivation", Json()),
                                              activation_context(), clock_->wall());
  std::string note = !state.has_value() ? "on, but the location is unknown \u2014 quiet until a fix lands"
                     : *state           ? "in scope here"
                                        : "on, but not in scope here";
  if (note != _every_use_local_note) {
    _every_use_local_note = note;
    log("session mission: Every Use is " + note + ".");
    if (!state && server.location) server.location->invalidate("Every Use needs a current position");
  }
  return state == true;
}

void Monitor::maybe_ask_session_mission(const std::string& why) {
  if (!session_missions_enabled() || running_mission().is_object()) return;
  if (session_prompt_open) return;
  double now = clock_->monotonic();
  if (now - last_session_prompt < SESSION_PROMPT_COOLDOWN_SECONDS) return;
  last_session_prompt = now;
  if (!why.empty()) log("session mission: asking (" + why + ")");
  ask_session_mission();
}

void Monitor::ask_session_mission() {
  if (session_prompt_open || running_mission().is_object() || !session_missions_enabled()) return;
  show_session_overlay(false);
}

void Monitor::show_session_overlay(bool switching) {
  if (session_overlay->visible()) return;
  session_switching = switching;
  std::string page;
  {
    std::lock_guard<std::mutex> lock(mission_mutex_);
    page = session_overlay_html(example_session_mission_, switching, resumable_mission_);
  }
  // The page is fixed text, so a display attached later gets the same page.
  bool shown = session_overlay->present(
      page, page_gate_.guard([this](const std::string& body) { _overlay_message(body); }));
  if (shown) {
    session_prompt_open = true;
  } else {
    session_overlay->dismiss();
    session_switching = false;
  }
}

void Monitor::hide_session_overlay() {
  session_overlay->dismiss();
  forget_checkin_claim("session");
  session_prompt_open = false;
  session_switching = false;
  // A failed start is asked again no sooner than the prompt's pause.
  last_session_prompt = clock_->monotonic();
}

void Monitor::submit_session_mission(const std::string& description,
                                     const std::vector<std::string>& emotions,
                                     const std::string& note) {
  if (!session_overlay->visible()) return;
  bool switching = session_switching;
  hide_session_overlay();
  // No title travels: the service names the mission from the description.
  server.in_background("session-mission-start", [=, this](ServerClient&) {
    _start_session_mission(description, emotions, note, switching);
  });
}

void Monitor::_start_session_mission(const std::string& description,
                                     std::vector<std::string> emotions, const std::string& note,
                                     bool switching) {
  if (switching) server.end_session_mission("switched mission");
  std::optional<Json> started = server.start_session_mission(description);
  if (!started) {
    log("session mission: could not be started");
    if (switching) {
      {
        std::lock_guard<std::mutex> lock(mission_mutex_);
        mission_ = nullptr;
      }
      deliver(notifier_.get(), "Could not switch mission",
              "The mission you were on has ended and the new one could not be started. You'll be "
              "asked again on the next wake.",
              "", std::nullopt, log_);
    }
    return;
  }
  note_mission(Json{{"mission", *started}});
  emotions = clean_emotion_list(Json(emotions));
  std::string trimmed = clean_emotion_note(note);
  if (emotions.empty() && trimmed.empty()) return;
  // The check-in waits for the mission: it carries the new mission's id.
  server.submit_emotion("mission_start", emotions, std::nullopt, mission_id_of(*started),
                        trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed));
}

void Monitor::resume_session_mission() {
  if (!session_prompt_open || session_switching) return;
  {
    std::lock_guard<std::mutex> lock(mission_mutex_);
    if (!resumable_mission_.is_object()) return;
  }
  hide_session_overlay();
  server.in_background("session-mission-resume", [this](ServerClient&) { _resume_session_mission(); });
}

void Monitor::_resume_session_mission() {
  std::optional<Json> resumed = server.resume_session_mission();
  {
    std::lock_guard<std::mutex> lock(mission_mutex_);
    resumable_mission_ = nullptr;
  }
  if (!resumed) {
    log("session mission: could not be continued \u2014 will ask again");
    last_session_prompt = 0;
    return;
  }
  note_mission(Json{{"mission", *resumed}});
}

void Monitor::cancel_session_mission() {
  if (!session_prompt_open || !session_switching) return;
  log("session mission: switch cancelled \u2014 the running mission stands.");
  hide_session_overlay();
}

void Monitor::_offer_mission_end_card() {
  if (!server.claim_checkin()) {
    log("mission-end check-in skipped \u2014 asked too recently.");
    return;
  }
  if (blocking) return;
  show_card(mission_end_card_html(), CARD_MISSION_END, std::nullopt, std::nullopt);
}

}  // namespace orbitkeeper
