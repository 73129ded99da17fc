#pragma once
// Logging this PC in: the login request, the device claim, then the session
// file. Used by the login cover and by the development login tool.

#include <string>

#include "common/json.h"

namespace orbitkeeper {

/// Time-out of the login request and of the device claim.
inline constexpr double LOGIN_TIMEOUT_SECONDS = 10;

struct LoginOutcome {
  /// kLocalFailure: this PC's own files (its identity, the session) could
  /// not be read or written, whatever the service said.
  enum class Kind { kLoggedIn, kUnreachable, kRefused, kDeviceLimit, kLocalFailure };
  Kind kind = Kind::kRefused;
  std::string error;            ///< why it failed (empty when logged in)
  Json devices = Json::array(); ///< the account's devices when the claim was refused
  std::string email;            ///< the account's address when logged in (may be empty)
};

/// The reply body's "error" when it is JSON and has one, else "HTTP {status}".
std::string error_of(long status, const std::string& body);

/// POST /auth/login, then POST /devices/claim with the new token and the typed
/// name; writes session.json (owner-only) only when both succeed. The typed
/// name is stored in device.json before the claim, so it stays even when the
/// claim is refused. A refused claim of any kind is kDeviceLimit: its error is
/// the reply's "error", "HTTP {status}" for a body that is not JSON,
/// "Could not reach the server: ..." without an answer, and "This account
/// already has too many PCs." when none of those says anything. A device.json
/// or session.json that cannot be read or written is kLocalFailure with
/// "Could not log in on this PC: ..."; nothing is thrown. Blocks on the
/// network: call it off any GUI thread.
LoginOutcome login_and_claim(const std::string& base_url, const std::string& email,
                             const std::string& password, const std::string& device_name);

}  // namespace orbitkeeper
