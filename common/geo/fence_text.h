#pragma once
// The sentences that size a fence or refuse one, worded the same wherever a
// place is taken: by the agent's place finder and by the service's rules.

#include <string>

namespace orbitkeeper {

/// Whole metres for a sentence: the nearest integer, exact halves to the even
/// neighbour (62.5 gives "62").
std::string whole_metres(double metres);

/// The refusal of a spot known only to within accuracy_m metres.
std::string too_rough_message(double accuracy_m);

}  // namespace orbitkeeper
