// The Wi-Fi network's name from NetworkManager's command-line tool.

#include "os/linux/wifi_nmcli.h"

#include "common/platform.h"
#include "os/linux/nmcli_output.h"

namespace orbitkeeper {

namespace {

constexpr double NMCLI_TIMEOUT_SECONDS = 4.0;

class NmcliWifiProbe final : public WifiProbe {
 public:
  WifiReading current_ssid() override {
    // "--rescan no" lists what NetworkManager already knows; a rescan can take
    // longer than the time-out, and the active network needs none. IN-USE
    // marks the network with "*" in every language, where ACTIVE says "yes"
    // in the user's.
    ProcessResult result = run_process(
        {"nmcli", "-t", "-f", "IN-USE,SSID", "dev", "wifi", "list", "--rescan", "no"},
        NMCLI_TIMEOUT_SECONDS);
    if (!result.ran || result.exit_code != 0) return WifiReading::unknown();
    return WifiReading::network(active_ssid_from_nmcli(result.output));
  }
  // The tool answers when asked and tells nobody of a change.
  bool watch_changes(std::function<void()>) override { return false; }
};

}  // namespace

std::shared_ptr<WifiProbe> make_nmcli_wifi_probe() { return std::make_shared<NmcliWifiProbe>(); }

}  // namespace orbitkeeper
