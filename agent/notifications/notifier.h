#pragma once
// Desktop notifications: the platform's notification service behind a small
// port, and the operations the agent calls, which never fail into the caller.

#include <memory>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// The application name notifications are shown under.
inline constexpr const char* APP_ID = "Orbitkeeper";

class Notifier {
 public:
  virtual ~Notifier() = default;
  /// Whether notifications can be shown. The first call resolves the backend
  /// (logging once when there is none); a backend found is kept for the
  /// process, and while there is none each call looks again, cheaply, so a
  /// service that starts after the agent is used for the next notice.
  /// Any thread.
  virtual bool available() = 0;
  /// Shows one notification under APP_ID. A non-empty url becomes the
  /// notification's default action, which opens it in the default browser.
  /// Returns nullopt when the service took it, else the failure's text.
  /// Never throws. Any thread.
  virtual std::optional<std::string> show(const std::string& title, const std::string& body,
                                           const std::string& url) = 0;
};

/// The absolute dashboard address of a notice link ("#missions", or a path
/// starting with "/"), with the notice id in the query; nullopt without a
/// base URL.
std::optional<std::string> desktop_url(const std::optional<std::string>& base_url,
                                       const std::string& link,
                                       const std::optional<std::string>& note_id);

/// Shows one notification: an empty title becomes APP_ID; identifier is
/// accepted and not used. False without a backend or when showing failed
/// (logged as "notifications: could not deliver: {e}").
bool deliver(Notifier* notifier, const std::string& title, const std::string& body,
             const std::string& identifier, const std::optional<std::string>& url,
             const LogFn& log);

/// One notification per map in items (a heartbeat reply's "notifications"),
/// each linked through desktop_url; returns how many were shown.
int deliver_all(Notifier* notifier, const Json& items, const std::optional<std::string>& base_url,
                const LogFn& log);

/// Logs at start whether notifications can appear.
void report_status(Notifier* notifier, const LogFn& log);

}  // namespace orbitkeeper
