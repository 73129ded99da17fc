// The logind idle probe against logind mocked with python3-dbusmock on a
// private system bus: the session's IdleHint and the monotonic time it went
// on, as a desktop without ext-idle-notify leaves them for us.

#include "os/linux/idle_logind.h"

#include <time.h>
#include <unistd.h>

#include <optional>

#include "tests/support/dbus_mock.h"

namespace orbitkeeper {
namespace {

using testing::Bus;
using testing::DbusMock;
using testing::PrivateBuses;

// The path of the caller's own session, which the AddSession call in start_logind registers under
// the id "auto"; the tests set the session's properties on this object.
constexpr const char* IDLE_SESSION = "/org/freedesktop/login1/session/auto";
constexpr const char* IDLE_SESSION_INTERFACE = "org.freedesktop.login1.Session";

// Reads CLOCK_MONOTONIC, the clock IdleSinceHintMonotonic is stamped on, in microseconds. For
// example, 5 s and 250000000 ns gives 5250000.
std::uint64_t monotonic_now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000000 + std::uint64_t(now.tv_nsec) / 1000;
}

class LogindIdleTest : public ::testing::Test {
 protected:
  // Runs once per suite. It keeps the reason python3-dbusmock cannot be used (empty when it can)
  // and starts the private buses only then, so SetUp skips every test with that reason before
  // buses_ is used.
  static void SetUpTestSuite() {
    missing_ = testing::dbus_mock_missing();
    if (missing_.empty()) buses_ = std::make_unique<PrivateBuses>();
  }
  static void TearDownTestSuite() { buses_.reset(); }
  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_TRUE(buses_->up()) << "a private dbus-daemon did not start";
  }

  /// logind with the caller's own session ("auto") when with_session.
  std::unique_ptr<DbusMock> start_logind(bool with_session) {
    // With with_session false, logind runs but knows no session of ours, which
    // NoAnswerWithoutLogindOrWithoutTheSession relies on.
    auto logind =
        std::make_unique<DbusMock>(*buses_, Bus::system, "org.freedesktop.login1", "logind");
    if (logind->ready() && with_session) {
      // The arguments are session id, seat, uid, user name and active flag; getuid() makes it the
      // caller's own session.
      logind->mock_text(
          "/org/freedesktop/login1", "AddSession",
          g_variant_new("(ssusb)", "auto", "seat0", guint32(getuid()), "tester", TRUE));
    }
    return logind;
  }

  static inline std::string missing_;
  static inline std::unique_ptr<PrivateBuses> buses_;
};

TEST_F(LogindIdleTest, SecondsSinceTheHintWentOnWhileIdleAndZeroWhileNot) {
  // Offsets are seconds between the hint's stamp and now: negative is a
  // stamp in the past.
  const struct Case {
    const char* name;
    bool idle;
    // Offsets are in seconds from now. The last case, a stamp 30 s in the future, must give 0
    // rather than a negative time.
    double stamp_offset_s;
    double expected;
  } cases[] = {
      {"not idle, with an old stamp left from an earlier idle spell", false, -300, 0},
      {"idle since 42 seconds ago", true, -42, 42},
      {"idle since an hour ago", true, -3600, 3600},
      {"idle with a stamp ahead of now", true, 30, 0},
  };
  const std::unique_ptr<DbusMock> logind = start_logind(true);
  ASSERT_TRUE(logind->ready());
  LogindIdleProbe probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For example, an offset of -42 puts the stamp 42000000 µs before now, and the probe should
    // then answer about 42.
    const double stamp_us = double(monotonic_now_us()) + c.stamp_offset_s * 1e6;
    logind->set_property(IDLE_SESSION, IDLE_SESSION_INTERFACE, "IdleSinceHintMonotonic",
                         g_variant_new_uint64(std::uint64_t(stamp_us)));
    logind->set_property(IDLE_SESSION, IDLE_SESSION_INTERFACE, "IdleHint",
                         g_variant_new_boolean(c.idle));
    const std::optional<double> seconds = probe.seconds_since_input();
    ASSERT_TRUE(seconds.has_value());
    // The 2 s margin absorbs the time between taking now here and the probe's own clock reading,
    // plus the D-Bus round trips.
    EXPECT_NEAR(*seconds, c.expected, 2.0);
  }
}

TEST_F(LogindIdleTest, NoAnswerWithoutLogindOrWithoutTheSession) {
  for (const bool logind_runs : {false, true}) {
    SCOPED_TRACE(logind_runs ? "logind knows no session of ours" : "logind is not on the bus");
    // Without logind no mock is started at all. Each pass builds its own probe, so nothing carries
    // over from the first case to the second.
    const std::unique_ptr<DbusMock> logind = logind_runs ? start_logind(false) : nullptr;
    if (logind) {
      ASSERT_TRUE(logind->ready());
    }
    LogindIdleProbe probe;
    EXPECT_EQ(probe.seconds_since_input(), std::nullopt);
  }
}

TEST_F(LogindIdleTest, ALogindStartedAfterTheProbeIsAsked) {
  LogindIdleProbe probe;
  EXPECT_EQ(probe.seconds_since_input(), std::nullopt);
  const std::unique_ptr<DbusMock> logind = start_logind(true);
  ASSERT_TRUE(logind->ready());
  // The same probe that found no logind now answers 0.0, the not-idle answer. A failed first
  // lookup must not stay remembered.
  EXPECT_EQ(probe.seconds_since_input(), 0.0);
}

}  // namespace
}  // namespace orbitkeeper
