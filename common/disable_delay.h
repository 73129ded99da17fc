#pragma once
// How long a disable request waits. The request lies in the user's own
// folder, where they can write any unlock time, and config.json is theirs
// too; so on a managed install the watchdog counts the wait from the moment
// it first saw the request itself, over a delay from root's settings. Its
// record of that moment, disable_seen.json in the system state folder, is
// read by the control tool's status as well.

#include <optional>
#include <string>

#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// The shipped delay between a disable request and the teardown.
inline constexpr double DEFAULT_DISABLE_DELAY_SECONDS = 900;
/// The longest delay that is a commitment rather than a slip of the keyboard:
/// one week.
inline constexpr double MAX_DISABLE_DELAY_SECONDS = 7 * 24 * 3600;

/// Whether seconds is a delay one could mean: from 0 to MAX_DISABLE_DELAY_SECONDS.
bool is_sane_disable_delay(double seconds);

/// "disable_delay_seconds in {where} is {seconds}; it must be between 0 and
/// 604800 seconds (one week)": why a delay is refused.
std::string disable_delay_refusal(double seconds, const std::string& where);

/// The delay a managed install holds every request to: disable_delay_seconds
/// in the system state folder's config.json, which only root can write, or
/// the shipped default. A setting that is not a sane delay is refused through
/// log and the default used.
double system_disable_delay(const LogFn& log = {});

/// What tells one request from another: its requested_at and unlock_at. A
/// cancelled and re-made request differs in both.
Json disable_request_identity(const Json& request);

/// When the watchdog first saw this request (by its identity), from its record; nullopt when the record is missing, unreadable or of
/// another request.
std::optional<double> disable_seen_at(const Json& request);

/// Records that the watchdog first saw the request at seen_at (wall clock),
/// replacing the record at once. Throws std::runtime_error on failure.
void record_disable_seen(const Json& request, double seen_at);

/// Forgets any record: the user has no request any more.
void forget_disable_seen();

}  // namespace orbitkeeper
