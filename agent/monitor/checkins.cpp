// Check-ins: the daily nudge, the slot a surface claims before it shows its
// row, and emotion check-ins on the block and break covers: each cover starts
// with no row, and its page's taps and notes become that cover's row
// (CheckinRow). Failed writes are told to the page, so the chips show what is
// on record.

#include "agent/monitor/checkins.h"

#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/shield_bridge.h"

namespace orbitkeeper {

Checkins::Checkins(ServerClient& server, std::shared_ptr<Clock> clock,
                   std::shared_ptr<Notifier> notifier, LogFn log, CheckinHooks hooks)
    : server_(server),
      clock_(std::move(clock)),
      notifier_(std::move(notifier)),
      log_(std::move(log)),
      hooks_(std::move(hooks)) {}

void Checkins::note_checkin_due(const ReplyNews& reply) {
  if (!reply.checkin_due) return;
  std::string today = local_date(clock_->wall());
  {
    std::lock_guard<std::mutex> lock(nudge_mutex_);
    if (notified_on_ == today) return;
    // Stored first: a nudge that cannot be shown is not tried again that day.
    notified_on_ = today;
  }
  std::string failure;
  if (!notifier_ || !notifier_->available()) {
    failure = "notifications are unavailable";
  } else if (auto refused = notifier_->show("How's your goal going?", "Check in now.",
                                            server_.base_url + "/app#goaltracking")) {
    failure = *refused;
  }
  if (!failure.empty()) log("check-in nudge not shown (continuing): " + failure);
}

void Checkins::begin_checkin_claim(const std::string& asked_surface) {
  const std::string surface = asked_surface.empty() ? "cover" : asked_surface;
  // A page whose cover is already down would spend the account's slot on a
  // row nobody sees.
  if (!hooks_.showing(surface)) return;
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(claims_mutex_);
    auto known = claims_.find(surface);
    if (known != claims_.end()) {
      // Pending: the claim on the wire answers every copy. Refused: the row stays hidden.
      if (known->second.granted != true) return;
      number = 0;
    } else {
      number = ++claims_made_;
      claims_[surface] = CheckinClaim{std::nullopt, number};
    }
  }
  if (number == 0) {
    reveal_checkin(surface);
    return;
  }
  server_.in_background("checkin-claim", [this, surface, number](ServerClient& client) {
    bool granted = client.claim_checkin();
    {
      std::lock_guard<std::mutex> lock(claims_mutex_);
      auto claim = claims_.find(surface);
      // The cover this claim was for has gone: its answer is no one's.
      if (claim == claims_.end() || claim->second.number != number) return;
      claim->second.granted = granted;
    }
    if (granted) reveal_checkin(surface);
  });
}

void Checkins::forget_checkin_claim(const std::string& surface) {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  claims_.erase(surface.empty() ? "cover" : surface);
}

void Checkins::reveal_checkin(const std::string& surface) {
  hooks_.run_script(surface, "window.checkinAllowed && window.checkinAllowed(true);");
}

std::shared_ptr<CheckinRow> Checkins::cover_row() const {
  std::lock_guard<std::mutex> lock(row_mutex_);
  return cover_row_;
}

void Checkins::start_cover_checkin(const std::string& moment,
                                   const std::optional<std::string>& log_id,
                                   const std::optional<std::string>& mission_id) {
  // The row's links are this cover's: a block's infraction, and the mission
  // when the block is for straying from it. A break links to nothing.
  CheckinWrites writes;
  writes.create = [this, moment, log_id, mission_id](const std::vector<std::string>& emotions,
                                                     const std::optional<std::string>& note) {
    return server_.submit_emotion(moment, emotions, log_id, mission_id, note);
  };
  writes.replace_words = [this](const std::string& id, const std::vector<std::string>& emotions) {
    return server_.patch_emotion_words(id, emotions);
  };
  writes.set_note = [this](const std::string& id, const std::string& note) {
    return server_.patch_emotion(id, note);
  };
  writes.remove = [this](const std::string& id) { return server_.delete_emotion(id); };

  std::lock_guard<std::mutex> lock(row_mutex_);
  const std::uint64_t number = ++cover_rows_;
  // Only the cover this row belongs to hears of its failures.
  auto to_own_cover = [this, number](const std::string& js) {
    {
      std::lock_guard<std::mutex> lock(row_mutex_);
      if (cover_rows_ != number) return;
    }
    hooks_.run_script("cover", js);
  };
  CheckinFeedback feedback;
  feedback.chips_not_saved = [to_own_cover](const std::vector<std::string>& stored) {
    to_own_cover("window.emotionResult && window.emotionResult(false, " + js_str(Json(stored)) +
                 ");");
  };
  feedback.note_not_saved = [to_own_cover] {
    to_own_cover("window.noteResult && window.noteResult(false);");
  };
  cover_row_ = std::make_shared<CheckinRow>(
      std::move(writes), std::move(feedback), [this](std::function<void()> job) {
        server_.in_order("emotion-checkin", [job](ServerClient&) { job(); });
      });
}

void Checkins::begin_emotion(const Json& emotions) {
  std::vector<std::string> selection = clean_emotion_list(emotions);
  if (!hooks_.showing("cover")) return;
  if (std::shared_ptr<CheckinRow> row = cover_row()) row->pick(std::move(selection));
}

void Checkins::begin_emotion_note(const std::string& note) {
  std::string text = clean_emotion_note(note);
  if (text.empty()) return;
  if (std::shared_ptr<CheckinRow> row = cover_row()) row->write_note(std::move(text));
}

}  // namespace orbitkeeper
