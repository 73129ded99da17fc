#include <string>

#include "agent/server/wifi_probe.h"
#include "common/platform.h"

namespace orbitkeeper {

namespace {

// "nmcli -t" separates fields with ':' and escapes a ':' or '\' inside a value
// with a backslash.
std::optional<std::string> active_ssid_from_nmcli(const std::string& output) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.rfind("yes:", 0) != 0) continue;
    std::string ssid;
    for (size_t i = 4; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      ssid += line[i];
    }
    while (!ssid.empty() && (ssid.back() == '\r' || ssid.back() == ' ')) ssid.pop_back();
    if (!ssid.empty()) return ssid;
  }
  return std::nullopt;
}

class NmcliWifiProbe final : public WifiProbe {
 public:
  std::optional<std::string> current_ssid() override {
    ProcessResult result = run_process({"nmcli", "-t", "-f", "ACTIVE,SSID", "dev", "wifi"}, 4.0);
    if (!result.ran || result.exit_code != 0) return std::nullopt;
    return active_ssid_from_nmcli(result.output);
  }
};

}  // namespace

std::shared_ptr<WifiProbe> make_wifi_probe() { return std::make_shared<NmcliWifiProbe>(); }

}  // namespace orbitkeeper
