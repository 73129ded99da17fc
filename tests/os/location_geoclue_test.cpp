// The GeoClue reader against a GeoClue2 mock on a private system bus: a
// position with its measurement time, the client set up as GeoClue expects,
// each way GeoClue refuses put into words, no GeoClue at all, a Start that
// answers late, a client that never announces a position, and the place
// finder over a provider whose last read failed.

#include "os/linux/location_geoclue.h"

#include "agent/location/location.h"
#include "agent/location/place_finder.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/log_capture.h"

#include <algorithm>
#include <string>

#include "os/linux/dbus_connection.h"
#include "tests/support/dbus_mock.h"

namespace orbitkeeper {
namespace {

using testing::Bus;
using testing::DbusMock;

constexpr const char* GEOCLUE = "org.freedesktop.GeoClue2";
constexpr const char* GEOCLUE_MANAGER_PATH = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* CLIENT_PATH = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* CLIENT = "org.freedesktop.GeoClue2.Client";
const std::string TEMPLATE = std::string(ORBITKEEPER_DBUSMOCK_TEMPLATES) + "/geoclue2.py";

class GeoclueReaderTest : public testing::DbusMockTest {
 protected:
  void SetUp() override {
    DbusMockTest::SetUp();
    if (IsSkipped()) return;
    geoclue = std::make_unique<DbusMock>(buses(), Bus::system, GEOCLUE, TEMPLATE);
    ASSERT_TRUE(geoclue->ready()) << "the GeoClue mock did not start";
  }

  void set_location(double lat, double lng, double accuracy, guint64 seconds) {
    geoclue->invoke(GEOCLUE_MANAGER_PATH, DbusMock::MOCK_INTERFACE, "SetLocation",
                    g_variant_new("(dddt)", lat, lng, accuracy, seconds));
  }
  void refuse_start(const std::string& error, const std::string& message) {
    geoclue->invoke(GEOCLUE_MANAGER_PATH, DbusMock::MOCK_INTERFACE, "SetStartError",
                    g_variant_new("(ss)", error.c_str(), message.c_str()));
  }
  void delay_start(double seconds) {
    geoclue->invoke(GEOCLUE_MANAGER_PATH, DbusMock::MOCK_INTERFACE, "SetStartDelay",
                    g_variant_new("(d)", seconds));
  }
  VariantPtr client_property(const char* name) {
    return VariantPtr(geoclue->call(CLIENT_PATH, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", CLIENT, name), G_VARIANT_TYPE("(v)")));
  }

  std::unique_ptr<DbusMock> geoclue;
  GeoclueLocationReader reader;
};

TEST_F(GeoclueReaderTest, ReadsThePositionWithItsMeasurementTime) {
  set_location(52.5163, 13.3777, 25, 1765000000);
  const LocationReadResult result = reader.read_fix_once(10);
  ASSERT_TRUE(result.reading) << result.error;
  EXPECT_DOUBLE_EQ(result.reading->fix.lat, 52.5163);
  EXPECT_DOUBLE_EQ(result.reading->fix.lng, 13.3777);
  EXPECT_DOUBLE_EQ(result.reading->fix.accuracy_m, 25);
  ASSERT_TRUE(result.reading->at);
  EXPECT_DOUBLE_EQ(*result.reading->at, 1765000000);

  // The client asked for an exact position under the agent's desktop id, and
  // was stopped again after the read.
  VariantPtr level = client_property("RequestedAccuracyLevel");
  ASSERT_TRUE(level);
  GVariant* value = g_variant_get_child_value(level.get(), 0);
  GVariant* inner = g_variant_get_variant(value);
  EXPECT_EQ(g_variant_get_uint32(inner), GEOCLUE_ACCURACY_EXACT);
  g_variant_unref(inner);
  g_variant_unref(value);
  const std::vector<std::string> calls = geoclue->called_methods(CLIENT_PATH);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Start"), calls.end());
  EXPECT_EQ(calls.back(), "Stop");
}

TEST_F(GeoclueReaderTest, APositionWithoutATimeHasNoMeasurementTime) {
  set_location(48.1, 11.5, 0, 0);
  const LocationReadResult result = reader.read_fix_once(10);
  ASSERT_TRUE(result.reading) << result.error;
  EXPECT_FALSE(result.reading->at);
  EXPECT_EQ(result.reading->fix.accuracy_m, 0);
}

TEST_F(GeoclueReaderTest, RefusalsAreToldApart) {
  struct Case {
    const char* name;
    const char* error;
    const char* message;
    const char* expected_start;
  };
  const Case cases[] = {
      {"location switched off", "org.freedesktop.DBus.Error.AccessDenied",
       "Geolocation disabled for UID 1000", "location services are turned off for this PC"},
      {"application not allowed", "org.freedesktop.DBus.Error.AccessDenied",
       "'orbitkeeper' disallowed, no agent for UID 1000", "location permission denied"},
      {"any other failure", "org.freedesktop.DBus.Error.Failed", "backend crashed",
       "location read failed: backend crashed"},
  };
  set_location(1, 2, 3, 4);
  for (const Case& c : cases) {
    refuse_start(c.error, c.message);
    const LocationReadResult result = reader.read_fix_once(5);
    EXPECT_FALSE(result.reading) << c.name;
    EXPECT_TRUE(result.error.starts_with(c.expected_start)) << c.name << ": " << result.error;
  }
}

// GeoClue answers Start only once the desktop's permission prompt has been
// answered, which takes a person some seconds; the read waits for it.
TEST_F(GeoclueReaderTest, AStartThatAnswersLateStillGivesAFix) {
  set_location(52.5163, 13.3777, 25, 1765000000);
  delay_start(5);
  const LocationReadResult result = reader.read_fix_once(FIX_TIMEOUT_SECONDS);
  ASSERT_TRUE(result.reading) << result.error;
  EXPECT_DOUBLE_EQ(result.reading->fix.lat, 52.5163);
}

TEST_F(GeoclueReaderTest, AReadThatRunsOutOfTimeTimesOut) {
  struct Case {
    const char* name;
    bool position;
    double start_delay;
  };
  const Case cases[] = {
      {"the client never announces a position", false, 0},
      {"Start answers after the read's budget", true, 3},
  };
  for (const Case& c : cases) {
    if (c.position) set_location(1, 2, 3, 4);
    delay_start(c.start_delay);
    const LocationReadResult result = reader.read_fix_once(1);
    EXPECT_FALSE(result.reading) << c.name;
    EXPECT_EQ(result.error, "timed out waiting for a fix") << c.name;
  }
}

TEST_F(GeoclueReaderTest, NoGeoclueOnTheBusSaysTheInterfaceIsUnavailable) {
  geoclue->stop();
  const LocationReadResult result = reader.read_fix_once(5);
  EXPECT_FALSE(result.reading);
  EXPECT_TRUE(result.error.starts_with("the geolocation interface is unavailable: GeoClue"))
      << result.error;
}

// GeoClue may answer a new client with the position it measured before the
// machine slept; the provider keeps it but does not take it as the answer to
// its invalidation, until GeoClue measures again.
TEST_F(GeoclueReaderTest, AnOlderMeasurementDoesNotSettleTheProvidersRefresh) {
  auto clock = std::make_shared<testing::FakeClock>(1'800'000'000);
  testing::LogCapture log;
  LocationProvider provider(log.writer(), true, std::make_shared<GeoclueLocationReader>(), clock);
  set_location(52.5, 13.4, 20, 1'800'000'000 - 600);
  provider.invalidate("resumed from sleep");
  ASSERT_TRUE(testing::wait_for([&] { return provider.reading().has_value(); }));
  EXPECT_TRUE(provider.refresh_pending());
  EXPECT_FALSE(provider.fix_confirmed());

  // Measured since: the retry five seconds on settles it.
  set_location(52.5, 13.4, 20, 1'800'000'000 + 4);
  clock->advance(5);
  provider.current();
  EXPECT_TRUE(testing::wait_for([&] { return provider.fix_confirmed(); }));
  EXPECT_FALSE(provider.refresh_pending());
}

// A read that failed earlier (GeoClue refused; the back-off runs) must not
// end "add current location" at once: the finder's invalidation starts a
// fresh read, and the finder waits for that read.
TEST_F(GeoclueReaderTest, FindingAPlaceAfterAFailedReadWaitsForTheFreshRead) {
  constexpr double NOW = 1'800'000'000;
  auto clock = std::make_shared<testing::FakeClock>(NOW);
  testing::LogCapture log;
  LocationProvider provider(log.writer(), true, std::make_shared<GeoclueLocationReader>(), clock);
  refuse_start("org.freedesktop.DBus.Error.Failed", "backend crashed");
  provider.invalidate("monitor start");
  ASSERT_TRUE(testing::wait_for([&] { return provider.last_error().has_value(); }));

  refuse_start("", "");
  set_location(52.5, 13.4, 20, NOW);
  // The finder's time moves on only once the fresh read has landed, however
  // slowly the mock answers.
  auto sleep = [&](double seconds) {
    testing::wait_for([&] { return provider.reading() || provider.last_error(); });
    clock->advance(seconds);
  };
  try {
    place_finder::find(provider, nullptr, place_finder::TIMEOUT_SECONDS, sleep,
                       [&] { return clock->wall(); });
    ADD_FAILURE() << "a place was found from one reading";
  } catch (const PlaceError& e) {
    // The mock measures once, so the fresh reading stays the only one.
    EXPECT_EQ(std::string(e.what()),
              "Only got one reading, and one isn't enough to place a rule. Try again in a moment.");
  }
}

}  // namespace
}  // namespace orbitkeeper
