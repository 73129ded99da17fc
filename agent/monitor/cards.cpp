// The corner card: one small always-on-top web-view window in the first
// display's bottom-right corner, for a warning, a warning to journal against
// while on a mission, or the check-in after a mission. Only one exists at a
// time. Cards have a router of their own and no callbacks into the page.

#include "agent/monitor/cards.h"

#include "agent/covers/pages/card_page.h"
#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/pages/line_banks.h"
#include "common/json_text.h"

namespace orbitkeeper {

namespace {

// Distance of a card from the display's right and bottom edges; the bottom
// one clears a panel along that edge.
constexpr int CARD_RIGHT_MARGIN = 24;
constexpr int CARD_BOTTOM_MARGIN = 72;

// The cards with a note box take the keyboard and have room for it.
bool asks_for_typing(const std::string& kind) {
  return kind == CARD_MISSION_END || kind == CARD_WARNING_JOURNAL;
}

bool is_warning_card(const std::optional<std::string>& kind) {
  return kind == CARD_WARNING || kind == CARD_WARNING_JOURNAL;
}

}  // namespace

Cards::Cards(ServerClient& server, WebViewHost* web_view, std::string web_view_failure,
             const ShieldHandlerGate& gate, LogFn log, CardHooks hooks)
    : server_(server),
      web_view_(web_view),
      web_view_failure_(std::move(web_view_failure)),
      gate_(gate),
      log_(std::move(log)),
      hooks_(std::move(hooks)) {}

bool Cards::card_showing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return card_window_ != 0;
}

void Cards::raise_warning_card(const std::string& line, const std::string& detail,
                               bool offer_mission, const std::optional<std::string>& plan,
                               const std::optional<std::string>& message, bool journal,
                               const std::optional<std::string>& zone_id, const std::string& key) {
  Evidence evidence = next_line(WARNING_EV);
  std::string page = warning_card_html(line, detail, offer_mission, plan, message, evidence, journal);
  show_card(page, journal ? CARD_WARNING_JOURNAL : CARD_WARNING, zone_id, "high", key);
}

void Cards::show_card(const std::string& html, const std::string& kind,
                      const std::optional<std::string>& zone_id,
                      const std::optional<std::string>& tier,
                      const std::optional<std::string>& warning_key) {
  // The agent's host is there from the start but opens only once a display
  // answers; until then a card has nowhere to go.
  const std::optional<std::string> missing = web_view_ == nullptr
                                                 ? std::optional<std::string>(web_view_failure_)
                                                 : web_view_->unavailable();
  if (missing) {
    log("warning card unavailable (no web-view host: " + *missing + ")");
    return;
  }
  hide_card();
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = ++cards_raised_;
    card_kind_ = kind;
    card_zone_id_ = zone_id;
    card_tier_ = tier;
    card_warning_key_ = warning_key;
    CheckinWrites writes;
    writes.create = [this](const std::vector<std::string>& emotions,
                           const std::optional<std::string>& note) {
      return server_.submit_emotion(CARD_MISSION_END, emotions, std::nullopt,
                                    hooks_.ended_mission_id(), note);
    };
    writes.replace_words = [this](const std::string& id, const std::vector<std::string>& emotions) {
      return server_.patch_emotion_words(id, emotions);
    };
    writes.set_note = [this](const std::string& id, const std::string& note) {
      return server_.patch_emotion(id, note);
    };
    writes.remove = [this](const std::string& id) { return server_.delete_emotion(id); };
    // A card says nothing of failed writes: a lost data point, never an
    // argument with the user.
    card_checkin_ = std::make_shared<CheckinRow>(
        std::move(writes), CheckinFeedback{}, [this](std::function<void()> job) {
          server_.in_order("card-checkin", [job](ServerClient&) { job(); });
        });
  }

  CoverWindowRequest request;
  request.title = "kp_card";
  request.html = html;
  request.on_message =
      gate_.guard([this, number](const std::string& body) { card_message(body, number); });
  // A card closed from outside (Alt+F4) is forgotten, so it does not hold
  // back the cards that come after it.
  MessageHandler closed = gate_.guard([this, number](const std::string&) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cards_raised_ == number) take_card_locked();
  });
  request.on_closed = [closed](WindowId) { closed(""); };
  const CardSize size = asks_for_typing(kind) ? CARD_FORM_SIZE : CARD_WARNING_SIZE;
  WindowPlacement placement;
  placement.width = size.width;
  placement.height = size.height;
  placement.takes_focus = asks_for_typing(kind);
  std::optional<std::vector<DisplayInfo>> displays = web_view_->displays();
  if (displays && !displays->empty()) {
    // Measured from the first display's own corner, so a first display that
    // does not start at the desktop's origin still gets the card on it.
    const DisplayInfo& first = displays->front();
    placement.x = first.x + first.width - placement.width - CARD_RIGHT_MARGIN;
    placement.y = first.y + first.height - placement.height - CARD_BOTTOM_MARGIN;
  }
  request.placement = placement;
  WindowResult made = web_view_->create_cover_window(request);
  if (made.window == 0) {
    log("warning card failed: " + made.failure);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (cards_raised_ == number) {
    card_window_ = made.window;
    return;
  }
  // Another card was raised while this one was being made: it wins.
  web_view_->close_window(made.window);
}

WindowId Cards::take_card_locked() {
  WindowId window = card_window_;
  card_window_ = 0;
  ++cards_raised_;  // messages still on their way from this card find no card
  card_kind_.reset();
  card_zone_id_.reset();
  card_tier_.reset();
  card_warning_key_.reset();
  card_checkin_.reset();
  return window;
}

void Cards::hide_card() {
  WindowId window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    window = take_card_locked();
  }
  if (window != 0 && web_view_ != nullptr) web_view_->close_window(window);
}

void Cards::clear_card_for_cover() {
  std::optional<std::string> key;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (card_window_ == 0) return;
    key = card_warning_key_;
  }
  hide_card();
  if (key) forget_warning(*key);
}

void Cards::card_message(const std::string& body, std::optional<std::uint64_t> from_card) {
  std::optional<Json> message = parse_json_object(body);
  if (!message) return;
  std::string type = json_string(*message, "type").value_or("");
  std::optional<std::string> kind, zone, tier;
  std::shared_ptr<CheckinRow> row;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (from_card && *from_card != cards_raised_) return;  // from a card that is gone
    kind = card_kind_;
    zone = card_zone_id_;
    tier = card_tier_;
    row = card_checkin_;
  }
  auto report = [this, zone, tier](const std::string& event) {
    server_.in_background("warning-event", [event, zone, tier](ServerClient& client) {
      client.post_warning_event(event, zone, tier.value_or("high"));
    });
  };
  if (type == "cardDismiss") {
    hide_card();
    if (is_warning_card(kind)) report("dismissed");
  } else if (type == "cardMission") {
    if (kind == CARD_WARNING_JOURNAL) return;
    hide_card();
    if (is_warning_card(kind)) report("action_taken");
    hooks_.open_mission_prompt();
  } else if (type == "cardEmotion") {
    auto emotions = message->find("emotions");
    const Json& words =
        emotions == message->end() ? message->value("emotion", Json()) : *emotions;
    if (row) row->pick(clean_emotion_list(words));
  } else if (type == "cardNote") {
    auto note = message->find("note");
    std::string text = note != message->end() && note->is_string() ? note->get<std::string>() : "";
    begin_card_note(text, kind == CARD_WARNING_JOURNAL);
  }
}

void Cards::begin_card_note(const std::string& note, bool warning) {
  std::string text = clean_emotion_note(note);
  if (text.empty()) return;
  if (warning) {
    // Every note the warning journal sends is a row of its own.
    std::optional<std::string> mission = hooks_.running_mission_id();
    server_.in_background("warning-note", [text, mission](ServerClient& client) {
      client.submit_emotion("warning", {}, std::nullopt, mission, text);
    });
    return;
  }
  std::shared_ptr<CheckinRow> row;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    row = card_checkin_;
  }
  if (row) row->write_note(text);
}

void Cards::offer_mission_end_card() {
  if (!server_.claim_checkin()) {
    log("mission-end check-in skipped \u2014 asked too recently.");
    return;
  }
  if (hooks_.blocking()) return;
  show_card(mission_end_card_html(), CARD_MISSION_END, std::nullopt, std::nullopt);
}

}  // namespace orbitkeeper
