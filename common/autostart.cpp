#include "common/autostart.h"

#include <filesystem>

#include "common/paths.h"

namespace orbitkeeper {

AutostartResult unregister_agent() {
  AutostartResult result;
  try {
    result = remove_agent_logon_task();
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(launch_agent_path(), ec);
    throw;
  }
  std::error_code ec;
  std::filesystem::remove(launch_agent_path(), ec);
  return result;
}

}  // namespace orbitkeeper
