#pragma once
// The keyword lists the scan matches with: the shipped list until the first
// successful sync with the service, the service's list after it.

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/sensing/keywords.h"
#include "common/log.h"

namespace orbitkeeper {

/// What one successful keyword fetch from the service gave.
struct KeywordSync {
  std::vector<std::string> keywords;                   ///< in the service's order
  std::map<std::string, std::string> rule_of_keyword;  ///< keyword -> rule name
};

/// The fetch of the service's keywords; nullopt when it failed. The fetch
/// logs its own failures.
using KeywordFetch = std::function<std::optional<KeywordSync>()>;

/// The keyword state the scan loop owns. Used only on the scan-loop thread.
struct KeywordList {
  std::vector<std::string> default_terms;
  std::vector<std::string> custom_terms;
  MatcherSet matchers;
  std::map<std::string, std::string> rule_of_keyword;
  bool synced_from_server = false;
  /// Monotonic seconds of the last attempt; none yet at first.
  double last_blocklist_fetch = -std::numeric_limits<double>::infinity();

  /// The state at start: the shipped keywords, compiled.
  static KeywordList from_defaults(std::vector<std::string> default_terms);

  /// Takes a fetched list when it is the first sync or differs from
  /// custom_terms (order included): recompiles the matchers, takes the rule map
  /// and logs "Rules synced: N active keyword(s)." An unchanged list changes
  /// nothing, not even the rule map. Returns whether the list was taken.
  bool apply_sync(const KeywordSync& sync, const LogFn& log);

  /// Fetches and applies when at least min(refresh_seconds, 60) seconds have
  /// passed since the last attempt; the attempt time is recorded before the
  /// fetch, so a failing service is asked again one period later.
  void maybe_refresh(double now, double refresh_seconds, const KeywordFetch& fetch,
                     const LogFn& log);

  /// The rule of a hit: the map's entry for the hit lower-cased, else for the
  /// hit as written.
  std::optional<std::string> rule_of(const std::string& hit) const;
};

}  // namespace orbitkeeper
