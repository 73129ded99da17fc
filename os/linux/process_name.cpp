#include "os/linux/process_name.h"

#include <filesystem>
#include <system_error>

namespace orbitkeeper {

std::string process_app_name(long pid) {
  std::error_code error;
  std::string target =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  if (error || target.empty()) return "";
  // An executable replaced by an update while running reads as "… (deleted)".
  const std::string deleted = " (deleted)";
  if (target.ends_with(deleted)) target.erase(target.size() - deleted.size());
  return std::filesystem::path(target).stem().string();
}

}  // namespace orbitkeeper
