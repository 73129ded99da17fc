#include "agent/run_guarded.h"

#include <exception>

namespace orbitkeeper {

int run_guarded(const std::string& what, const std::function<int()>& work, const LogFn& log) {
  std::string failure;
  try {
    return work();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  if (log) log(what + " failed: " + failure + " — exiting.");
  return EXIT_FAILED;
}

}  // namespace orbitkeeper
