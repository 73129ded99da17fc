// Loop hooks whose features (declared zones, forced breaks, blocked-domain
// visits) are not part of this build yet. Each answers "nothing to do", which is
// also what the loop sees when the feature has nothing to do.

#include "agent/monitor/monitor.h"

namespace orbitkeeper {

void Monitor::check_declared_zones() {}
bool Monitor::location_hold() { return false; }
void Monitor::maybe_check_break() {}
bool Monitor::serve_break() { return false; }
bool Monitor::check_domain_visit() { return false; }

}  // namespace orbitkeeper
