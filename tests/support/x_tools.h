#pragma once
// The X tools a desktop test reads its windows with (xdotool, xwininfo,
// xprop), run with an argv vector against the DISPLAY of the environment.

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"

namespace orbitkeeper::testing {

/// The tool's output, or "" when it failed or could not be run.
inline std::string run_tool(const std::vector<std::string>& argv) {
  const ProcessResult result = run_process(argv, 10);
  return result.ran && result.exit_code == 0 ? result.output : "";
}

/// X window ids whose name matches the pattern exactly, polled until there
/// are count of them (at most 20 s).
inline std::vector<std::string> windows_named(const std::string& pattern, size_t count) {
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    ids.clear();
    const std::string out = run_tool({"xdotool", "search", "--name", "^" + pattern + "$"});
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (end > at) ids.push_back(out.substr(at, end - at));
    }
    if (ids.size() == count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ids;
}

/// A number field of xwininfo's report ("Width", "Absolute upper-left X"); -1 when absent.
inline int xwininfo_field(const std::string& info, const std::string& field) {
  std::smatch match;
  if (!std::regex_search(info, match, std::regex(field + ":\\s*(-?\\d+)"))) return -1;
  return std::stoi(match[1]);
}

}  // namespace orbitkeeper::testing
