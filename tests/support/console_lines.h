#pragma once
// A console program's text output as lines ending in a line feed: on Windows
// its lines end in CR LF, and the tests compare the lines themselves.

#include <string>

namespace orbitkeeper::testing {

inline std::string console_lines(const std::string& output) {
  std::string lines;
  for (size_t at = 0; at < output.size(); ++at) {
    if (!(output[at] == '\r' && at + 1 < output.size() && output[at + 1] == '\n')) lines += output[at];
  }
  return lines;
}

}  // namespace orbitkeeper::testing
