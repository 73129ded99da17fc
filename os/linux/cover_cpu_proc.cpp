#include "os/linux/cover_cpu_proc.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orbitkeeper {

namespace {

// utime + stime, in clock ticks, of the /proc stat file at that path.
std::optional<long long> ticks_of(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The command name, in parentheses, may hold spaces; the fields follow it.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(end + 1));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state, then 10 fields up to utime (the 14th of the line).
  for (int i = 0; i < 11; ++i) fields >> field;
  if (!(fields >> utime >> stime)) return std::nullopt;
  return utime + stime;
}

// The children of every thread of the process.
std::vector<std::string> children_of(const std::string& pid) {
  std::vector<std::string> children;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (std::string child; in >> child;) children.push_back(child);
  }
  return children;
}

}  // namespace

std::optional<double> cover_cpu_seconds() {
  const std::string self = std::to_string(getpid());
  const std::optional<long long> own = ticks_of("/proc/self/stat");
  if (!own) return std::nullopt;
  long long ticks = *own;
  std::vector<std::string> todo = children_of(self);
  while (!todo.empty()) {
    const std::string pid = todo.back();
    todo.pop_back();
    if (const std::optional<long long> child = ticks_of("/proc/" + pid + "/stat")) ticks += *child;
    for (std::string& child : children_of(pid)) todo.push_back(std::move(child));
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace orbitkeeper
