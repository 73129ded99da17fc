// Loop hooks whose features (forced breaks, blocked-domain visits) are not
// part of this build yet. Each answers "nothing to do", which is
// also what the loop sees when the feature has nothing to do.

#include "agent/monitor/monitor.h"

namespace orbitkeeper {

void Monitor::maybe_check_break() {}
bool Monitor::serve_break() { return false; }
bool Monitor::check_domain_visit() { return false; }

}  // namespace orbitkeeper
