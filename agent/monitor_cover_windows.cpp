// The block cover's windows. Without a web-view host no window can be made:
// the cooldown still runs its full length with the scan held.

#include "agent/monitor.h"

namespace orbitkeeper {

void Monitor::show_overlay() {}
void Monitor::hide_overlay() {}
void Monitor::deliver_challenge_to_page(bool, const std::string&) {}

}  // namespace orbitkeeper
