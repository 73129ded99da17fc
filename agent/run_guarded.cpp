#include "agent/run_guarded.h"

#include <exception>

namespace orbitkeeper {

std::optional<std::string> failure_of(const std::function<void()>& work) {
  try {
    work();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("unknown failure");
  }
}

int run_guarded(const std::string& what, const std::function<int()>& work, const LogFn& log) {
  int code = EXIT_FAILED;
  const std::optional<std::string> failure = failure_of([&] { code = work(); });
  if (!failure) return code;
  if (log) log(what + " failed: " + *failure + " — exiting.");
  return EXIT_FAILED;
}

}  // namespace orbitkeeper
