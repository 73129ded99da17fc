// The D-Bus lock probe against the two locks any process of the user can
// fake, mocked with python3-dbusmock on private buses: the desktop's
// screensaver service answering GetActive true, and logind's LockedHint set
// true. Each is only a claim; the Monitor, fed the probe and a fake screen,
// scans a "locked" session whose frames change and skips one whose frame
// stays still.

#include "os/linux/lock_dbus.h"

#include <unistd.h>

#include <functional>

#include "tests/support/dbus_mock.h"
#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

using testing::Bus;
using testing::DbusMock;
using testing::PrivateBuses;

const std::string SCREENSAVER_TEMPLATE =
    std::string(ORBITKEEPER_DBUSMOCK_TEMPLATES) + "/freedesktop_screensaver.py";
constexpr const char* LOCKED_LINE = "Screen locked/screensaver active — skipping scans.";

// One way of claiming a lock: the services it starts, kept alive while the
// test runs.
struct Claim {
  const char* name;
  std::function<std::vector<std::unique_ptr<DbusMock>>(PrivateBuses&)> start;
};

std::vector<std::unique_ptr<DbusMock>> no_claim(PrivateBuses&) { return {}; }

std::vector<std::unique_ptr<DbusMock>> screensaver_claims(PrivateBuses& buses) {
  std::vector<std::unique_ptr<DbusMock>> mocks;
  mocks.push_back(std::make_unique<DbusMock>(buses, Bus::session, "org.freedesktop.ScreenSaver",
                                             SCREENSAVER_TEMPLATE, R"({"active": true})"));
  return mocks;
}

std::vector<std::unique_ptr<DbusMock>> logind_claims(PrivateBuses& buses) {
  std::vector<std::unique_ptr<DbusMock>> mocks;
  mocks.push_back(
      std::make_unique<DbusMock>(buses, Bus::system, "org.freedesktop.login1", "logind"));
  DbusMock& logind = *mocks.back();
  if (!logind.ready()) return mocks;
  // The probe asks for the caller's own session, which logind names "auto".
  logind.mock_text("/org/freedesktop/login1", "AddSession",
                   g_variant_new("(ssusb)", "auto", "seat0", guint32(getuid()), "tester", TRUE));
  // What the session's owner may do: no locker involved.
  logind.invoke("/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                "SetLockedHint", g_variant_new("(b)", TRUE));
  return mocks;
}

const Claim CLAIMS[] = {
    {"the desktop's screensaver service answers GetActive true", screensaver_claims},
    {"logind's LockedHint is set true", logind_claims},
};

class LockDbusTest : public testing::MonitorFixture {
 protected:
  static void SetUpTestSuite() {
    missing_ = testing::dbus_mock_missing();
    if (missing_.empty()) buses_ = std::make_unique<PrivateBuses>();
  }
  static void TearDownTestSuite() { buses_.reset(); }
  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_TRUE(buses_->up()) << "a private dbus-daemon did not start";
    MonitorFixture::SetUp();
  }

  /// Starts the claim's services; false after a test failure when one did not come up.
  bool claim(const Claim& c) {
    mocks_ = c.start(*buses_);
    for (const auto& mock : mocks_) {
      if (!mock->ready()) {
        ADD_FAILURE() << mock->name() << " did not come up";
        return false;
      }
    }
    return true;
  }
  size_t classified() { return requests("/classify"); }

  static inline std::string missing_;
  static inline std::unique_ptr<PrivateBuses> buses_;
  std::vector<std::unique_ptr<DbusMock>> mocks_;
};

TEST_F(LockDbusTest, EitherServiceClaimsALockThatTheScreenHasNotConfirmed) {
  struct Case {
    Claim claim;
    bool claimed;
  } cases[] = {{{"nothing claims a lock", no_claim}, false}, {CLAIMS[0], true}, {CLAIMS[1], true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claim.name);
    ASSERT_TRUE(claim(c.claim));
    DbusLockProbe probe;
    const LockSignals signals = probe.lock_signals();
    EXPECT_EQ(signals.lock_claimed, c.claimed);
    EXPECT_FALSE(signals.screen_saver_on);
    mocks_.clear();
  }
}

TEST_F(LockDbusTest, AClaimedLockOverAChangingScreenIsScannedAndOverAStillOneSkipped) {
  for (const Claim& c : CLAIMS) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(claim(c));
    logs.clear();
    make(Json::object(), std::make_unique<DbusLockProbe>());
    const size_t before = classified();
    for (int pass = 0; pass < 3; ++pass) {
      change_picture(pass + 2);
      monitor->scan_once();
      clock->advance(10);
    }
    EXPECT_EQ(classified(), before + 3);
    EXPECT_EQ(logs.count(LOCKED_LINE), 0);

    // The frame stays as it was: the screen agrees with the claim.
    for (int pass = 0; pass < 9; ++pass) {
      monitor->scan_once();
      clock->advance(10);
    }
    EXPECT_EQ(classified(), before + 3);
    EXPECT_EQ(logs.count(LOCKED_LINE), 1);
    mocks_.clear();
  }
}

}  // namespace
}  // namespace orbitkeeper
