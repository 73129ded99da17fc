#pragma once
// The session-mission prompt: a full-screen cover asking what this session is
// for (Every Use), or offering to switch the running mission (from the tray).
// It is a cover rather than a dialog because a small floating window is the
// kind of thing people dismiss unread.
//
// The page posts {"type":"checkinAsk","surface":"session"} once at load,
// {"type":"session","description","emotions","note"}, {"type":"sessionResume"}
// and {"type":"sessionCancel"}; the agent may call window.checkinAllowed(ok).

#include <string>

#include "common/json.h"

namespace orbitkeeper {

/// The page as one self-contained HTML text. example: a map whose
/// "description" pre-fills the box. resumable: the service's offer to
/// continue the mission that just ran out ("title", "description"), used only
/// when it is a map and the page is not a switch. Any other value of either is
/// ignored.
std::string session_overlay_html(const Json& example = nullptr, bool switching = false,
                                 const Json& resumable = nullptr);

}  // namespace orbitkeeper
