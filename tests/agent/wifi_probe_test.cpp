// The Wi-Fi name from nmcli: the parser of its terse output, and the probe
// against a stand-in of the tool that answers, fails, hangs or is missing.

#include "agent/service/wifi_probe.h"

#include <gtest/gtest.h>

#include "os/linux/nmcli_output.h"
#include "os/linux/wifi_nmcli.h"
#include "tests/support/fake_tools.h"

namespace orbitkeeper {
namespace {

TEST(NmcliOutput, ActiveNetworkName) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<std::string> ssid;
  } cases[] = {
      {"in use after others", " :Neighbour\n*:Home\n :Cafe\n", "Home"},
      {"escaped colon", "*:Cafe\\:Guest\n", "Cafe:Guest"},
      {"escaped backslash", "*:back\\\\slash\n", "back\\slash"},
      {"colon and backslash together", "*:a\\:\\\\b\\:\n", "a:\\b:"},
      {"no final line break", " :A\n*:Last", "Last"},
      {"carriage returns and blanks", "*:  Office 2 \r\n", "Office 2"},
      {"not ASCII", "*:Caf\xc3\xa9 \xe2\x98\x95\n", "Caf\xc3\xa9 \xe2\x98\x95"},
      {"hidden network in use, then a named one", "*:\n*:Second\n", "Second"},
      {"nothing in use", " :A\n:B\n", std::nullopt},
      {"no Wi-Fi at all", "", std::nullopt},
      {"only a hidden network", "*:\n", std::nullopt},
      {"a name that only looks in use", " :*:Trick\n", std::nullopt},
      {"the old ACTIVE field is not read", "yes:Home\n", std::nullopt},
      {"trailing lone backslash kept", "*:odd\\\n", "odd\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(active_ssid_from_nmcli(c.output), c.ssid) << c.name;
}

class NmcliProbeTest : public testing::FakeToolsTest {};

TEST_F(NmcliProbeTest, UnknownIsNotTheSameAsNoNetwork) {
  struct Case {
    const char* name;
    const char* script;  // nullptr: no nmcli on the machine
    WifiReading reading;
  } cases[] = {
      {"on a network", "printf ' :Other\\n*:Home\\n'", WifiReading::network("Home")},
      {"not on Wi-Fi", "exit 0", WifiReading::network(std::nullopt)},
      {"NetworkManager not running", "echo 'Error: NetworkManager is not running.'; exit 8",
       WifiReading::unknown()},
      {"nmcli missing", nullptr, WifiReading::unknown()},
      {"nmcli hangs past the time-out", "sleep 30", WifiReading::unknown()},
  };
  std::shared_ptr<WifiProbe> probe = make_nmcli_wifi_probe();
  for (const auto& c : cases) {
    std::filesystem::remove_all(bin_);
    std::filesystem::create_directories(bin_);
    if (c.script == nullptr) {
      only_fake_tools();
    } else {
      fakes_before_system_tools();
      fake_tool("nmcli", c.script);
    }
    EXPECT_EQ(probe->current_ssid(), c.reading) << c.name;
  }
}

TEST_F(NmcliProbeTest, AsksForTheKnownListWithoutARescan) {
  // A rescan can take longer than the probe waits, and the active network
  // needs none; IN-USE is "*" in every language.
  fake_tool("nmcli", "printf '*:Home\\n'");
  make_nmcli_wifi_probe()->current_ssid();
  EXPECT_EQ(arguments_of("nmcli"), (std::vector<std::string>{"-t", "-f", "IN-USE,SSID", "dev", "wifi",
                                                              "list", "--rescan", "no"}));
}

}  // namespace
}  // namespace orbitkeeper
