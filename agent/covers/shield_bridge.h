#pragma once
// The page side of the bridge between a cover page and native code: pages
// post strings with window.webkit.messageHandlers.orbitkeeper.postMessage,
// and native code answers with guarded calls of page functions built from
// values made safe by js_str.

#include <string>

#include "common/json.h"

namespace orbitkeeper {

/// Name of the page-side message handler.
inline constexpr const char* BRIDGE_NAME = "orbitkeeper";

/// The page with the bridge shim added as its first script. The shim keeps
/// whatever already exists under window.webkit and its messageHandlers (the
/// host's own channel, or a test's stand-in) and otherwise defines
/// messageHandlers.orbitkeeper with a postMessage that does nothing, so a
/// page's call never fails for want of a channel.
std::string inject_bridge(const std::string& html);

/// The value as a script literal that is safe inside a <script> element:
/// its JSON encoding in ASCII (so U+2028 and U+2029 are escaped too) with
/// every "<" written as \u003c, so no value can close the element early.
std::string js_str(const Json& value);

}  // namespace orbitkeeper
