#pragma once
// Desktop notifications through the desktop's org.freedesktop.Notifications
// service on the session bus.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/platform/notifier.h"
#include "common/log.h"

namespace orbitkeeper {

/// Opens a clicked notification's link; nullopt when it did, else why not.
using LinkOpener = std::function<std::optional<std::string>(const std::string& url)>;

/// A notifier on the session bus's notification service. Notifications are
/// shown under APP_ID; a body is escaped when the service reads markup, so it
/// shows as written; a url becomes the "default" action, and invoking it
/// hands the url to open_link (the default browser when none is given). Clicks
/// are heard on the thread "notifications" with a main context of its own.
/// The service is looked for at the first available() and the answer kept;
/// without one, that call logs one "notifications: " line.
/// make_notifier(log) is this with the default browser as the opener.
std::unique_ptr<Notifier> make_notifier(LogFn log, LinkOpener open_link);

}  // namespace orbitkeeper
