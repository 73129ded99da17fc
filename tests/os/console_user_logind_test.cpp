// The watchdog's console user from python3-dbusmock's logind on a private
// system bus: seat0's active session counts only when it is a user's, so a
// greeter at the sign-in screen is nobody to keep an agent for.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/dbus_mock.h"
#include "watchdog/console_user.h"

namespace orbitkeeper {
namespace {

using testing::Bus;
using testing::DbusMock;

constexpr const char* CONSOLE_LOGIND = "org.freedesktop.login1";
constexpr const char* CONSOLE_MANAGER_PATH = "/org/freedesktop/login1";

class ConsoleUserTest : public testing::DbusMockTest {
 protected:
  void SetUp() override {
    DbusMockTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    logind_ = std::make_unique<DbusMock>(buses(), Bus::system, CONSOLE_LOGIND, "logind");
    ASSERT_TRUE(logind_->ready()) << "the logind mock did not come up";
  }
  void TearDown() override { logind_.reset(); }

  /// An active session on that seat, of that class, for the user.
  void add_session(const char* id, const char* seat, const char* user, const char* kind) {
    logind_->mock_text(CONSOLE_MANAGER_PATH, "AddSession",
                       g_variant_new("(ssusb)", id, seat, guint32(getuid()), user, TRUE));
    logind_->set_property(std::string(CONSOLE_MANAGER_PATH) + "/session/" + id,
                          "org.freedesktop.login1.Session", "Class", g_variant_new_string(kind));
  }

  std::unique_ptr<DbusMock> logind_;
};

TEST_F(ConsoleUserTest, OnlyAUsersActiveSessionOnSeat0Counts) {
  struct Case {
    const char* seat;
    const char* user;
    const char* kind;
    std::optional<std::string> expected;
  } cases[] = {
      {"seat0", "alice", "user", "alice"},
      {"seat0", "gdm", "greeter", std::nullopt},
      {"seat0", "lightdm", "lock-screen", std::nullopt},
      {"seat1", "bob", "user", std::nullopt},  // another seat's session is not the console's
  };
  int number = 0;
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    add_session(("c" + std::to_string(++number)).c_str(), c.seat, c.user, c.kind);
    std::string failure;
    EXPECT_EQ(console_user(failure), c.expected) << c.user << " (" << c.kind << ")";
    EXPECT_EQ(failure, "") << c.user;
  }
}

TEST_F(ConsoleUserTest, NoLogindIsAFailureWithAReason) {
  logind_->stop();
  std::string failure;
  EXPECT_EQ(console_user(failure), std::nullopt);
  EXPECT_NE(failure.find("logind"), std::string::npos) << failure;
}

}  // namespace
}  // namespace orbitkeeper
