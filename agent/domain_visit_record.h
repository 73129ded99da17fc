#pragma once
// The record that makes a blocked tab one infraction however long it stays
// open: the current visit (account, application, host), whether its report has
// been delivered, and the one event the service will see for it. Kept in
// domain-visit.json so a restart or a network outage does not count a visit
// twice.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// The host as rules list it: lower-case, trailing dots removed.
std::string normalise_host(const std::string& host);

/// The first rule (a map with "name" and "hosts") whose hosts hold the
/// normalised host exactly; nullptr when none does or the host is empty.
/// Entries of the wrong shape are skipped.
const Json* blocked_domain_rule(const Json& rules, const std::string& host);

/// The account part of a visit: the first 16 hexadecimal digits of the
/// SHA-256 of the session token, so the token itself is never stored; empty
/// when logged out.
std::string visit_account_key(const std::optional<std::string>& token);

/// A visit that still has its event to deliver.
struct PendingDomainReport {
  Json rule;   ///< the matched rule
  Json event;  ///< {eventId, hostname, observedAt}: the request body
};

/// Used only on the scan-loop thread.
class DomainVisits {
 public:
  /// Loads the file; a missing or unreadable one starts empty.
  DomainVisits(std::filesystem::path path, std::shared_ptr<Clock> clock, LogFn log);

  /// Follows the foreground tab. An empty host leaves the visit alone (a
  /// window without an address does not end it); another account,
  /// application or host starts a new visit, dropping an undelivered event.
  /// Answers the rule and the event while a blocked visit's event is
  /// undelivered; the event is made once per visit.
  std::optional<PendingDomainReport> observe(const std::string& app, const std::string& host,
                                             const Json& rules,
                                             const std::string& account_key = "");
  /// The visit's event was delivered or refused: nothing more is sent for it.
  void finish();
  /// Whether a local cover was raised for this visit while its report was undelivered.
  bool covered() const;
  void mark_covered();
  /// Writes the record through a temporary file renamed into place; a
  /// failure is logged and the record lives on in memory.
  void save();

  Json state = Json::object();

 private:
  std::filesystem::path path_;
  std::shared_ptr<Clock> clock_;
  LogFn log_;
};

/// Wall-clock seconds as ISO 8601 in UTC with microseconds and the offset,
/// as in "2025-01-31T08:05:09.250000+00:00".
std::string iso_utc_micro(double wall_seconds);

}  // namespace orbitkeeper
