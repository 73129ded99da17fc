/*
 * Computes a crashing page's restart delay: 1 s after a stable run, else double the last delay,
 * capped at 60 s.
 */
#include "agent/covers/page_restart_backoff.h"

#include <algorithm>

namespace orbitkeeper {

double PageRestartBackoff::delay_after_crash(double now) {
  // A crash 60 s or more after the counted restart resets the wait. Example: quick crashes give 1,
  // 2, 4, ... then 60, 60.
  const bool stayed_up = last_delay_ == 0.0 || now - restarted_at_ >= PAGE_STABLE_SECONDS;
  last_delay_ = stayed_up ? PAGE_RESTART_FIRST_SECONDS : std::min(last_delay_ * 2, PAGE_RESTART_MAX_SECONDS);
  restarted_at_ = now + last_delay_;
  return last_delay_;
}

}  // namespace orbitkeeper
