#pragma once
// Pieces the pages share: the check on the seconds a countdown page is given,
// the development controls, and the first script of a page, which holds the
// one way a page posts to the agent and the shared scripts the page uses.

#include <initializer_list>
#include <string>
#include <string_view>

namespace orbitkeeper {

/// The seconds as a page may show them: OVERLAY_SECONDS_TOKEN (which the
/// agent replaces per window) or up to nine decimal digits; anything else
/// becomes "0", so no text can reach a page's script through it.
std::string_view safe_seconds(std::string_view seconds);

/// The fast-forward button ("ff") and, in dev mode, the "dev mode — local
/// server" tag; empty without fast_forward. Styled by assets/dev_controls.css.
std::string dev_controls_html(bool fast_forward, bool dev_mode);

/// The first script of a page, in a <script> element of its own: the bridge
/// (assets/page_bridge.js) followed by the given shared scripts, such as the
/// chip row (chip_row.js) or the countdown (countdown.js).
std::string shared_scripts_html(std::initializer_list<std::string_view> scripts = {});

}  // namespace orbitkeeper
