// Loop hooks whose features (blocked-domain visits) are not part of this
// build yet. Each answers "nothing to do", which is also what the loop sees
// when the feature has nothing to do.

#include "agent/monitor/monitor.h"

namespace orbitkeeper {

bool Monitor::check_domain_visit() { return false; }

}  // namespace orbitkeeper
