#include "watchdog/hosts_file.h"

#include <cstdlib>

#include "common/paths.h"

namespace orbitkeeper {

std::filesystem::path hosts_file_path() {
  // An installed build writes the system's file whatever its environment
  // says: the variable is for tests and development runs only.
  const char* named = FROZEN ? nullptr : std::getenv("ORBITKEEPER_HOSTS_FILE");
  return named != nullptr && *named != '\0' ? std::filesystem::path(named) : system_hosts_file();
}

}  // namespace orbitkeeper
