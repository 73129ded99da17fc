// Loop hooks whose feature (forced breaks) is not part of this build yet.
// Each answers "nothing to do", which is also what the loop sees when the
// feature has nothing to do.

#include "agent/monitor/monitor.h"

namespace orbitkeeper {

void Monitor::maybe_check_break() {}
bool Monitor::serve_break() { return false; }

}  // namespace orbitkeeper
