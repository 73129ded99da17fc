// One scan: the gates, then capture, still frames, screen text, keywords and
// the service's judgement.

#include "agent/monitor/monitor.h"

#include "agent/sensing/keywords.h"
#include "agent/sensing/screen_text.h"
#include "agent/service/classify.h"
#include "agent/service/downscale.h"

namespace orbitkeeper {

namespace {

// The keyword in single quotes, or in double quotes when it holds a single
// quote and no double quote; the cover page strips them again.
std::string quoted(const std::string& keyword) {
  bool single = keyword.find('\'') != std::string::npos;
  bool dbl = keyword.find('"') != std::string::npos;
  if (single && !dbl) return "\"" + keyword + "\"";
  return "'" + keyword + "'";
}

}  // namespace

void Monitor::maybe_refresh_blocklist() {
  keywords.maybe_refresh(
      clock_->monotonic(), setting_number(cfg, "blocklist_refresh_seconds", 300),
      [this] { return server.fetch_custom_keywords(); }, log_);
}

std::string Monitor::foreground_site(const FrontWindow& front) {
  return site_lookup_ ? site_lookup_->front_site(front) : std::string();
}

ServiceFrame Monitor::service_frame(const Image& frame) const {
  return ServiceFrame(frame, cfg, last_screens, classifier_jpeg_quality(cfg));
}

int Monitor::skip_distance() const {
  return static_cast<int>(setting_number(cfg, "hash_skip_distance", 3));
}

std::optional<Monitor::ScanFrame> Monitor::take_frame() {
  // The capture stays in the member, where the next scan's capture refills it.
  shot_ =
      sensing_.screen ? capture_screens(*sensing_.screen, log_, std::move(shot_)) : ScreenCapture{};
  if (shot_.frame() == nullptr) {
    log("Screen capture returned nothing.");
    if (!capture_lost) {
      capture_lost = true;
      server.report_tamper("capture.unavailable");
    }
    return std::nullopt;
  }
  if (capture_lost) {
    capture_lost = false;
    log("Screen capture working again.");
  }
  last_screens = static_cast<int>(shot_.displays.size());
  flash_tray();
  ScanFrame frame;
  frame.front = sensing_.foreground ? sensing_.foreground->front_context() : FrontWindow{};
  frame.signature = FrameSignature{dhash(*shot_.frame()), frame.front.app, frame.front.title};
  return frame;
}

void Monitor::scan_once() {
  // The session prompt covers every display like a block does: until it is
  // answered there is nothing on screen to judge but the prompt itself.
  if (blocking || missions_.prompt_open()) return;
  if (check_domain_visit()) return;
  if (zones_.location_hold()) return;
  if (clock_->monotonic() < scan_paused_until) return;

  if (!server.is_logged_in()) {
    if (!was_gated) {
      log("Monitoring inactive (not logged in) — skipping scans.");
      was_gated = true;
    }
    return;
  }
  if (was_gated) {
    log("Monitoring active — resuming scans.");
    was_gated = false;
  }

  if (judging_needed() == false) return;
  if (full_scan_due_.exchange(false)) prev_hash.reset();

  // A lock only claimed over D-Bus is weighed against the frame, which is
  // then taken here already; the scan below goes on with that same frame.
  std::optional<ScanFrame> frame;
  bool frame_taken = false;
  const bool locked = lock_believed(lock_signals(), [&] {
    frame_taken = true;
    frame = take_frame();
    return frame && frame_signature_is_still(prev_hash, frame->signature, skip_distance());
  });
  claimed_lock_still_ = frame_taken && locked;
  if (frame_taken && !frame) return;  // nothing captured: take_frame said so
  if (locked) {
    lock_doubted_ = false;
    if (!was_inactive) {
      log("Screen locked/screensaver active — skipping scans.");
      was_inactive = true;
    }
    return;
  }
  if (was_inactive) {
    log("Screen active again — resuming scans.");
    was_inactive = false;
  }
  if (frame_taken != lock_doubted_) {
    lock_doubted_ = frame_taken;
    if (lock_doubted_) log("Session claims a lock but the screen keeps changing — scanning on.");
  }

  covers_.maybe_check_break();
  if (covers_.serve_break()) return;

  double now = clock_->monotonic();
  maybe_refresh_blocklist();

  if (!frame_taken) frame = take_frame();
  if (!frame) return;
  const ScreenCapture& shot = shot_;
  const FrontWindow& front = frame->front;
  if (prev_hash && frame_signature_is_still(prev_hash, frame->signature, skip_distance()) &&
      now - last_full_scan_at < STILL_RECHECK_EVERY) {
    report_still_frame();
    return;
  }
  prev_hash = frame->signature;
  last_full_scan_at = now;

  std::string site = foreground_site(front);
  bool own = is_own_surface(front.app, site);
  std::string text = sensing_.ocr ? read_screen_text(*sensing_.ocr, shot.displays) : std::string();
  std::optional<std::string> hit = own ? std::nullopt : blacklist_hit(text, keywords.matchers);
  if (hit) {
    scan_keyword_hit(*hit, text, shot, front, site);
  } else {
    scan_without_hit(text, shot, front, site);
  }
}

void Monitor::scan_keyword_hit(const std::string& hit, const std::string& text,
                               const ScreenCapture& shot, const FrontWindow& front,
                               const std::string& site) {
  std::optional<std::string> rule = keywords.rule_of(hit);
  ClassifyContext context{front.app, front.title, site, rule, hit, hit_context(text, hit)};
  bool judging = setting_flag(cfg, "enable_haiku", true);
  std::optional<Verdict> verdict;
  const ServiceFrame frame = service_frame(*shot.frame());
  if (judging) {
    log("Word hit " + quoted(hit) + (rule ? " (rule: " + *rule + ")" : "") +
        " — requesting vision confirmation.");
    std::string sent = text.empty() ? "[no text]" : text;
    std::optional<Verdict> triage = server.classify_text(sent, context);
    if (auto permit = triage ? triage->vision_permit : std::nullopt) {
      verdict = server.classify(frame, context, text, permit);
    } else if (triage && !triage->empty && !triage->needs_vision) {
      verdict = triage;
    }
  }
  if (!verdict) {
    if (judging) prev_hash.reset();
    log("Word hit " + quoted(hit) + " was not vision-confirmed — not blocking.");
    return;
  }
  note_mission(*verdict);
  if (verdict->status == "CLEAN") {
    std::string why = verdict->reason.value_or("");
    log("Word hit " + quoted(hit) + " cleared by server (" + (why.empty() ? "context" : why) +
        ") — not counting it.");
    return;
  }
  std::string via = verdict->via.value_or("word");
  std::string reason = (via == "word" ? "text: " : "visual after word: ") + quoted(hit);
  std::optional<std::string> verdict_rule = verdict->rule;
  covers_.trigger_cooldown(reason, "block", verdict_rule ? verdict_rule : rule, hit,
                           verdict->activity, verdict->id, &frame);
}

void Monitor::scan_without_hit(const std::string& text, const ScreenCapture& shot,
                               const FrontWindow& front, const std::string& site) {
  if (!setting_flag(cfg, "enable_haiku", true)) return;
  ClassifyContext context{front.app, front.title, site, std::nullopt, std::nullopt, std::nullopt};
  std::optional<Verdict> result = server.classify_text(text.empty() ? "[no text]" : text, context);
  const ServiceFrame frame = service_frame(*shot.frame());
  if (auto permit = result ? result->vision_permit : std::nullopt) {
    result = server.classify(frame, context, text, permit);
  }
  if (!result) {
    prev_hash.reset();
    return;
  }
  note_mission(*result);
  if (result->limit_warning) warn_time_limit(*result->limit_warning);
  std::string status = result->status.value_or("");
  if (status == "AI_DETECT") {
    covers_.trigger_cooldown("haiku: visual (server)", "block", result->rule, result->keyword,
                             result->activity, result->id, &frame);
    return;
  }
  if (status == "TIME_LIMIT") {
    covers_.trigger_cooldown("time limit: " + result->rule.value_or(""), std::nullopt,
                             result->rule, std::nullopt, result->activity, result->id, &frame);
    return;
  }
  if (result->strayed) {
    covers_.trigger_cooldown("mission: " + result->mission_title, "mission", std::nullopt,
                             std::nullopt, result->activity, result->id, &frame);
  }
}

}  // namespace orbitkeeper
