// The Wi-Fi network from NetworkManager's D-Bus interface, against
// python3-dbusmock's NetworkManager on a private system bus: the connected
// network, a switch and a disconnect heard as they happen, NetworkManager
// going away, and the choice between this probe and nmcli.

#include "os/linux/wifi_networkmanager.h"

#include <atomic>
#include <map>
#include <ostream>

#include "tests/support/dbus_mock.h"

namespace orbitkeeper {

// Readings in failure messages as a reader says them.
void PrintTo(const WifiReading& reading, std::ostream* out) {
  // Placed in orbitkeeper rather than the unnamed namespace so googletest's argument-dependent
  // lookup finds it. A known reading without an ssid means not on Wi-Fi, which differs from
  // unknown.
  if (!reading.known) {
    *out << "unknown";
  } else {
    *out << (reading.ssid ? "network \"" + *reading.ssid + "\"" : std::string("not on Wi-Fi"));
  }
}

namespace {

using testing::Bus;
using testing::DbusMock;
using testing::wait_for;

constexpr const char* NM = "org.freedesktop.NetworkManager";
constexpr const char* NM_PATH = "/org/freedesktop/NetworkManager";
constexpr guint32 DEVICE_ACTIVATED = 100;
constexpr guint32 CONNECTION_ACTIVATING = 1;
constexpr guint32 CONNECTION_ACTIVATED = 2;

class NetworkManagerWifiTest : public testing::DbusMockTest {
 protected:
  void SetUp() override {
    DbusMockTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fresh_service();
  }

  // NetworkManager with one Wi-Fi device and nothing else.
  void fresh_service() {
    // The old mock goes first so the new one can take the bus name. The recorded connections are
    // cleared because their paths belonged to the old service.
    nm_.reset();
    connections_.clear();
    nm_ = std::make_unique<DbusMock>(buses(), Bus::system, NM, "networkmanager");
    ASSERT_TRUE(nm_->ready()) << "the NetworkManager mock did not come up";
    // mock_text returns the new device's object path, which later calls use to attach access
    // points and connections.
    device_ = nm_->mock_text(NM_PATH, "AddWiFiDevice",
                             g_variant_new("(ssi)", "wlan0", "wlan0", DEVICE_ACTIVATED));
  }

  // An access point and a saved connection for a network named ssid.
  std::string add_network(const std::string& name, const std::string& ssid) {
    const std::string access_point =
        nm_->mock_text(NM_PATH, "AddAccessPoint",
                       g_variant_new("(ssssuuuyu)", device_.c_str(), name.c_str(), ssid.c_str(),
                                     "11:22:33:44:55:66", 2u, 2437u, 54000u, guchar(80), 0u));
    // The saved connection is kept by access point so that connect can link an active connection
    // to both.
    connections_[access_point] =
        nm_->mock_text(NM_PATH, "AddWiFiConnection",
                       g_variant_new("(ssss)", device_.c_str(), name.c_str(), ssid.c_str(), ""));
    return access_point;
  }
  std::string connect(const std::string& access_point, const std::string& name,
                      guint32 state = CONNECTION_ACTIVATED) {
    // The ^as format takes a null-terminated array of strings.
    const char* devices[] = {device_.c_str(), nullptr};
    return nm_->mock_text(NM_PATH, "AddActiveConnection",
                          g_variant_new("(^assssu)", devices, connections_[access_point].c_str(),
                                        access_point.c_str(), name.c_str(), state));
  }
  void disconnect(const std::string& active) {
    nm_->invoke(NM_PATH, DbusMock::MOCK_INTERFACE, "RemoveActiveConnection",
                g_variant_new("(ss)", device_.c_str(), active.c_str()));
  }
  bool reads(WifiProbe& probe, const WifiReading& expected) {
    // Polls because the probe learns of changes from bus signals, not at the moment the mock
    // changes.
    return wait_for([&] { return probe.current_ssid() == expected; });
  }

  std::unique_ptr<DbusMock> nm_;
  std::string device_;
  std::map<std::string, std::string> connections_;  // saved connection by access point
};

// Only an activated connection gives a network name; one that is still connecting reads the same
// as nothing active.
TEST_F(NetworkManagerWifiTest, ReadsTheActivatedWifiNetwork) {
  struct Case {
    const char* name;
    std::optional<guint32> state;  // nullopt: nothing active
    WifiReading reading;
  } cases[] = {
      {"connected", CONNECTION_ACTIVATED, WifiReading::network("Home Net")},
      {"still connecting", CONNECTION_ACTIVATING, WifiReading::network(std::nullopt)},
      {"nothing active", std::nullopt, WifiReading::network(std::nullopt)},
  };
  for (const auto& c : cases) {
    // A fresh service per case keeps the earlier case's network and connection off the bus.
    fresh_service();
    const std::string home = add_network("home", "Home Net");
    if (c.state) connect(home, "home", *c.state);
    // The probe is made after the state is arranged, so its reading must be correct straight away.
    std::shared_ptr<WifiProbe> probe = make_networkmanager_wifi_probe();
    ASSERT_TRUE(probe) << c.name;
    // The first reading is there once the probe is made: no waiting.
    EXPECT_EQ(probe->current_ssid(), c.reading) << c.name;
  }
}

TEST_F(NetworkManagerWifiTest, SwitchAndDisconnectAreHeardAsTheyHappen) {
  const std::string home = add_network("home", "Home Net");
  const std::string cafe = add_network("cafe", "Caf\xc3\xa9");
  const std::string active = connect(home, "0");
  std::shared_ptr<WifiProbe> probe = make_networkmanager_wifi_probe();
  ASSERT_TRUE(probe);
  std::atomic<int> changes{0};
  EXPECT_TRUE(probe->watch_changes([&] { ++changes; }));
  EXPECT_EQ(probe->current_ssid(), WifiReading::network("Home Net"));

  disconnect(active);
  const std::string at_cafe = connect(cafe, "1");
  EXPECT_TRUE(reads(*probe, WifiReading::network("Caf\xc3\xa9")));
  // At least one change is required rather than exactly one, since a disconnect followed by a
  // connect may each report.
  EXPECT_GE(changes.load(), 1);

  // Taking the count before the disconnect means only changes caused by it are compared.
  const int before = changes.load();
  disconnect(at_cafe);
  EXPECT_TRUE(reads(*probe, WifiReading::network(std::nullopt)));
  EXPECT_GT(changes.load(), before);
}

TEST_F(NetworkManagerWifiTest, NetworkManagerGoingAwayMakesTheNetworkUnknown) {
  connect(add_network("home", "Home Net"), "0");
  std::shared_ptr<WifiProbe> probe = make_networkmanager_wifi_probe();
  ASSERT_TRUE(probe);
  std::atomic<int> changes{0};
  probe->watch_changes([&] { ++changes; });
  // NetworkManager leaving the bus makes the reading unknown rather than not on Wi-Fi, and calls
  // the change callback exactly once.
  nm_->stop();
  EXPECT_TRUE(reads(*probe, WifiReading::unknown()));
  EXPECT_EQ(changes.load(), 1);
}

TEST_F(NetworkManagerWifiTest, OnlyNetworkManagerOnTheBusIsAskedOverDbus) {
  // The nmcli probe cannot watch for changes; this one can.
  EXPECT_TRUE(make_wifi_probe()->watch_changes([] {}));
  nm_->stop();
  EXPECT_EQ(make_networkmanager_wifi_probe(), nullptr);
  EXPECT_FALSE(make_wifi_probe()->watch_changes([] {}));
}

}  // namespace
}  // namespace orbitkeeper
