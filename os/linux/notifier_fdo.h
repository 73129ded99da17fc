#pragma once
// Desktop notifications through the desktop's org.freedesktop.Notifications
// service on the session bus.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/notifications/notifier.h"
#include "common/log.h"

namespace orbitkeeper {

/// How many links of shown notifications are kept for their clicks. A
/// notification's link is let go when the daemon says it closed, but some
/// daemons never say so, and the list would grow for the life of the agent.
/// People click a notice while it is recent and the agent shows a handful a
/// day, so a hundred covers days of them in a few kilobytes; beyond that the
/// oldest goes first.
inline constexpr std::size_t NOTIFICATION_LINKS_KEPT = 100;

/// Opens a clicked notification's link; nullopt when it did, else why not.
using LinkOpener = std::function<std::optional<std::string>(const std::string& url)>;

/// A notifier on the session bus's notification service. Notifications are
/// shown under APP_ID; a body is escaped when the service reads markup, so it
/// shows as written; a url becomes the "default" action, and invoking it
/// hands the url to open_link (the default browser when none is given). Clicks
/// are heard on the thread "notifications" with a main context of its own.
/// The service is looked for at the first available(); without one, that call
/// logs one "notifications: " line, and every later available() (each notice
/// that is due) asks the bus again whether one has come, using it from then on.
/// make_notifier(log) is this with the default browser as the opener.
std::unique_ptr<Notifier> make_notifier(LogFn log, LinkOpener open_link);

/// The desktop's notification service; clicking a
/// notification's link opens it in the default browser.
std::unique_ptr<Notifier> make_notifier(LogFn log);

}  // namespace orbitkeeper
