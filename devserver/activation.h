#pragma once
// Whether a rule applies here and now, judged against the context the
// device's last heartbeat reported. The qualifiers themselves are judged by
// the agent's own activation code, so both sides agree to the metre and the
// minute; the service takes a reported position at face value, so a part
// whose position is missing simply fails.

#include <string>

#include "common/rules/activation.h"
#include "common/json.h"

namespace orbitkeeper::devserver {

/// No qualifiers → always; otherwise any one qualifier holds.
bool activation_holds(const Json& activation, const ActivationContext& ctx, double now_utc);
/// A short human text for the tray ("always", "Mon-Fri 09:00-17:00", ...).
std::string activation_summary(const Json& activation);
/// The context stored from a heartbeat body (a position there is the one the
/// device reported, so it counts as trusted).
ActivationContext context_from_json(const Json& stored);

}  // namespace orbitkeeper::devserver
