// The block cover's windows: raising and lowering them, the page each new
// window gets, and calls back into the page. Without a web-view host no window
// can be made and the cooldown still runs its full length with the scan held.

#include <cmath>

#include "agent/covers/pages/break_page.h"
#include "agent/covers/pages/overlay_page.h"
#include "agent/covers/shield_bridge.h"
#include "agent/monitor/monitor.h"

namespace orbitkeeper {

void Monitor::show_overlay() {
  if (block_overlay->visible()) {
    block_overlay->reconcile();
    return;
  }
  std::uint64_t serial;
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    serial = cover_.serial;
  }
  // The handler carries the cover's serial, so a message from this cover's
  // page that arrives late never acts on a later cover, and it goes through
  // the gate, since the host may deliver it after the Monitor is gone.
  block_overlay->present(PageProducer([this] { return _overlay_page_for_new_display(); }),
                         page_gate_.guard([this, serial](const std::string& body) {
                           _overlay_message(body, serial);
                         }));
}

void Monitor::hide_overlay() {
  block_overlay->dismiss();
  checkins_.forget_checkin_claim("cover");
  std::lock_guard<std::mutex> lock(cover_mutex_);
  overlay_page_template_.reset();
}

std::string Monitor::_overlay_page_for_new_display() {
  // Every window of one cover shares one template (the same line, reason and
  // note); a window made later counts down from the time actually left.
  const bool on_break = overlay_page;
  double deadline = on_break ? break_deadline.load() : cooldown_deadline.load();
  double left =
      deadline == 0 && !on_break ? current_cooldown_seconds.load() : deadline - clock_->monotonic();
  long long seconds = std::max(0LL, static_cast<long long>(std::ceil(left)));

  std::string page;
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    if (!overlay_page_template_ && on_break) {
      overlay_page_template_ =
          break_overlay_html(OVERLAY_SECONDS_TOKEN, break_message_, is_privileged(), dev_mode);
    } else if (!overlay_page_template_) {
      OverlayPageOptions options;
      options.fast_forward = is_privileged();
      options.dev_mode = dev_mode;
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

void Monitor::deliver_challenge_to_page(bool ok, const std::string& message) {
  block_overlay->evaluate_js(std::string("window.challengeResult && window.challengeResult(") +
                             (ok ? "true" : "false") + ", " + js_str(Json(message)) + ");");
}

}  // namespace orbitkeeper
