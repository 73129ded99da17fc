#pragma once
// The block cover page: "Time for a break", the countdown, one rotating line,
// the quote, reason and appeal panels, and the development fast-forward.
//
// The page posts through window.webkit.messageHandlers.orbitkeeper.postMessage:
// the bare text "ff" (fast-forward) and {"type":"challenge","argument":...}.
// The agent calls back window.challengeResult(ok, message). With a log id the
// page also carries the check-in row (emotion_row.h) and its messages.

#include <optional>
#include <string>
#include <string_view>

namespace orbitkeeper {

struct OverlayPageOptions {
  bool fast_forward = false;  // show the fast-forward button (development only)
  bool dev_mode = false;      // with fast_forward: the "dev mode — local server" tag
  std::optional<std::string> note;    // extra line under the main line
  std::optional<std::string> reason;  // the reason tag: picks the line bank and explanation
  std::optional<std::string> rule;    // the rule's name, for the explanation and the appeal
  // The infraction's id at the service. Only an infraction the service logged
  // can take a check-in, so only then does the page carry the check-in row.
  std::optional<std::string> log_id;
};

/// The page as one self-contained HTML text. seconds goes verbatim into the
/// visible count and the script's starting value: OVERLAY_SECONDS_TOKEN (which
/// the agent replaces per window) or a decimal number; anything else becomes 0,
/// so no text can reach the page through it. Each call takes the next line of
/// the reason's bank and of COUNTDOWN_END_LINES.
std::string overlay_html(std::string_view seconds, const OverlayPageOptions& options = {});

}  // namespace orbitkeeper
