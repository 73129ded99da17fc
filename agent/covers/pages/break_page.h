#pragma once
// The forced-break page: the break's heading from the service, a m:ss
// countdown, why every device is covered, one rotating line and one rotating
// research finding, and the development fast-forward. It names no rule and
// offers no appeal: the service decided the break for the whole account.
//
// The page posts the bare text "ff" (fast-forward, development only), and
// carries the check-in row (emotion_row.h) with its messages.

#include <string>
#include <string_view>

namespace orbitkeeper {

/// The page as one self-contained HTML text. seconds is the script's starting
/// count: OVERLAY_SECONDS_TOKEN or a decimal number (anything else becomes 0).
/// message is the heading, set as text. Each call takes the next line of
/// BREAK_LINES, the next pair of BREAK_EV and the next line of
/// COUNTDOWN_END_LINES.
std::string break_overlay_html(std::string_view seconds, const std::string& message,
                               bool fast_forward = false, bool dev_mode = false);

}  // namespace orbitkeeper
