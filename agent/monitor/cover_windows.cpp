// The block cover's windows: raising and lowering them, the page each new
// window gets, and calls back into the page. Without a web-view host no window
// can be made and the cooldown still runs its full length with the scan held.

#include <cmath>

#include "agent/covers/pages/break_page.h"
#include "agent/covers/pages/cover_constants.h"
#include "agent/covers/pages/overlay_page.h"
#include "agent/covers/shield_bridge.h"
#include "agent/monitor/covers.h"

namespace orbitkeeper {

void Covers::show_overlay() {
  if (block_overlay_->visible()) {
    block_overlay_->reconcile();
    return;
  }
  std::uint64_t serial;
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    serial = cover_.serial;
  }
  // The handler carries the cover's serial, so a message from this cover's
  // page that arrives late never acts on a later cover.
  block_overlay_->present(PageProducer([this] { return overlay_page_for_new_display(); }),
                          hooks_.page_handler(serial));
}

void Covers::hide_overlay() {
  block_overlay_->dismiss();
  hooks_.forget_checkin_claim("cover");
  std::lock_guard<std::mutex> lock(cover_mutex_);
  overlay_page_template_.reset();
}

bool Covers::overlay_visible() const {
  return block_overlay_->visible();
}

std::string Covers::overlay_page_for_new_display() {
  // Every window of one cover shares one template (the same line, reason and
  // note); a window made later counts down from the time actually left.
  const bool on_break = on_break_;
  double deadline = on_break ? break_deadline_.load() : cooldown_deadline_.load();
  double left = deadline == 0 && !on_break ? current_cooldown_seconds_.load()
                                           : deadline - clock_->monotonic();
  long long seconds = std::max(0LL, static_cast<long long>(std::ceil(left)));

  std::string page;
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    if (!overlay_page_template_ && on_break) {
      overlay_page_template_ =
          break_overlay_html(OVERLAY_SECONDS_TOKEN, break_message_, dev_mode_, dev_mode_);
    } else if (!overlay_page_template_) {
      OverlayPageOptions options;
      options.fast_forward = dev_mode_;
      options.dev_mode = dev_mode_;
      options.note = cover_.note;
      options.reason = cover_.reason;
      options.rule = cover_.rule;
      options.log_id = cover_.log_id;
      overlay_page_template_ = overlay_html(OVERLAY_SECONDS_TOKEN, options);
    }
    page = *overlay_page_template_;
  }
  const std::string token = OVERLAY_SECONDS_TOKEN;
  const std::string count = std::to_string(seconds);
  for (size_t at = page.find(token); at != std::string::npos; at = page.find(token, at)) {
    page.replace(at, token.size(), count);
    at += count.size();
  }
  return page;
}

void Covers::run_on_page(const std::string& js) {
  block_overlay_->evaluate_js(js);
}

void Covers::deliver_challenge_to_page(bool ok, const std::string& message) {
  run_on_page(std::string("window.challengeResult && window.challengeResult(") +
              (ok ? "true" : "false") + ", " + js_str(Json(message)) + ");");
}

}  // namespace orbitkeeper
