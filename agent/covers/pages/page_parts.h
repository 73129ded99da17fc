#pragma once
// Pieces the countdown cover pages share: the check on the seconds a page is
// given, and the development controls with their styles.

#include <string>
#include <string_view>

namespace orbitkeeper {

/// The seconds as a page may show them: OVERLAY_SECONDS_TOKEN (which the
/// agent replaces per window) or up to nine decimal digits; anything else
/// becomes "0", so no text can reach a page's script through it.
std::string_view safe_seconds(std::string_view seconds);

/// The fast-forward button ("ff") and, in dev mode, the "dev mode — local
/// server" tag; empty without fast_forward.
std::string dev_controls_html(bool fast_forward, bool dev_mode);

/// The styles of dev_controls_html's markup.
extern const std::string_view DEV_CONTROLS_CSS;

}  // namespace orbitkeeper
