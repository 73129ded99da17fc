#pragma once
// Blocked domains in the hosts file: one marked section at its end holding
// exactly the hosts of the rules active now, each pointed at 0.0.0.0 and ::.
// Everything outside the section belongs to the user and is never changed; a
// policy naming a host the user already maps is refused whole. A name that is
// not a valid host is left out, so one typo in a rule does not hold back the
// other names.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"
#include "watchdog/hosts_file.h"

namespace orbitkeeper {

inline constexpr const char* BEGIN = "# BEGIN ORBITKEEPER DOMAINS";
inline constexpr const char* END = "# END ORBITKEEPER DOMAINS";
inline constexpr double LEASE_SECONDS = 300;
inline constexpr std::size_t HOSTS_POLICY_MAX = 20000;

/// A lower-case dotted name of valid labels, not a numeric address, and
/// neither the service's own web host nor one of its subdomains.
bool valid_host(const std::string& host);

/// The new file content for this policy. Pure. Throws HostsError with the
/// refusal's text for an invalid policy, a malformed section or a host the
/// user's own lines already name.
std::string render(const std::string& current, std::vector<std::string> hosts);

/// Renders under the lock file and replaces the file in one step when the
/// content changes. True when the file was changed. Throws HostsError.
bool apply(const std::vector<std::string>& hosts,
           const std::filesystem::path& path = hosts_file_path());

/// The section kept in step with the watchdog's polls, with the lease that
/// lets it outlive a short outage and the DNS flush it owes after a change.
/// Called from one thread only.
class DomainHosts {
 public:
  DomainHosts(std::shared_ptr<Clock> clock, LogFn log,
              std::filesystem::path path = hosts_file_path());

  /// rules: the "/rules" reply's list, or nullopt after a failed poll. clear
  /// removes the section whatever rules says. True when the policy's valid
  /// names are in place; each invalid one is logged once while it stays.
  bool reconcile(const std::optional<Json>& rules, bool clear);

 private:
  void note_invalid(const std::vector<std::string>& invalid);

  std::shared_ptr<Clock> clock_;
  LogFn log_;
  std::filesystem::path path_;
  std::optional<double> last_applied_;  // monotonic; none until a real rules list was applied
  bool flush_owed_ = false;
  std::set<std::string> invalid_logged_;  // the invalid entries of the last policy, already logged
};

/// What a rules list asks for: the entries of effectiveBlockedDomains of every
/// rule whose activeNow is true, in rule order, split into valid host names
/// and the rest. Rules that are not maps are skipped.
struct DomainPolicy {
  std::vector<std::string> hosts;
  std::vector<std::string> invalid;  ///< each entry as JSON text ("\"Bad.example\"", 7)
};
DomainPolicy domain_policy(const Json& rules);

}  // namespace orbitkeeper
