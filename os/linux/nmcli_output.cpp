#include "os/linux/nmcli_output.h"

namespace orbitkeeper {

namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> active_ssid_from_nmcli(const std::string& output) {
  static const std::string IN_USE = "*:";
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.rfind(IN_USE, 0) != 0) continue;
    // Terse output separates fields with ':' and escapes a ':' or '\' inside
    // a value with a backslash.
    std::string ssid;
    for (size_t i = IN_USE.size(); i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      ssid += line[i];
    }
    ssid = trimmed(ssid);
    if (!ssid.empty()) return ssid;
  }
  return std::nullopt;
}

}  // namespace orbitkeeper
