// The login cover's side of logging in: the page's messages, the login and
// device claim against a scripted service, the answer on every window, and
// what is stored.

#include "agent/tray/login_cover.h"

#include <deque>

#include <gtest/gtest.h>

#include "agent/device.h"
#include "common/paths.h"
#include "tests/fakes/fake_web_view_host.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_service.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper::testing {
namespace {

using Answer = ScriptedService::Answer;

// These are the token and email the success test expects to find in the session file, and nothing
// more.
const char* const LOGIN_OK = R"({"token":"tok-1","account":{"email":"me@example.test"}})";
// This list is spliced verbatim into both the 409 reply and the expected `loginDeviceLimit` call,
// so that case requires the device list to reach the page unchanged.
const char* const DEVICES = R"([{"name":"Office","os":"Linux","online":true,"lastSeen":"2025-01-02T03:04:05Z"}])";

// Wires a LoginCover to a fake web-view host, a scripted service and a log capture. Queued work
// goes into `actions_` instead of running, so each test chooses when the network step happens.
class LoginCoverTest : public TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    // Two displays make every test expect two cover windows. The second display starts at x=1280,
    // the first one's width.
    host_.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 1024, 1.0, "DUMMY0"},
                                                {1280, 0, 1024, 768, 1.0, "DUMMY1"}});
  }
  void TearDown() override {
    // The cover windows are taken down before the base teardown runs.
    shield_.dismiss();
    TempStateTest::TearDown();
  }

  /// The page posts a message on its first window; the handler queues the
  /// login, which then runs here.
  void page_posts(const std::string& message) {
    // An ASSERT in a void helper only leaves the helper, so the calling test continues after a
    // failure. `drain` hands the posted message to the cover's handler.
    ASSERT_FALSE(host_.open().empty());
    host_.post(host_.open().begin()->first, message);
    host_.drain();
  }
  // The loop checks for emptiness again after each action, so an action that queues further work
  // also gets run, in FIFO order.
  void run_actions() {
    while (!actions_.empty()) {
      auto action = std::move(actions_.front());
      actions_.pop_front();
      action();
    }
  }
  /// The scripts run on the windows open now, as one text per window.
  std::vector<std::string> scripts_on_open_windows() const {
    std::vector<std::string> out;
    for (const auto& [window, js] : host_.scripts()) {
      if (host_.open().count(window) != 0) out.push_back(js);
    }
    return out;
  }
  // The padding is deliberate. The success test expects the device name trimmed to "Desk PC" but
  // the password " pw " sent untouched.
  static std::string login_message(const std::string& email = "me@example.test",
                                   const std::string& name = "  Desk PC ") {
    return Json{{"type", "login"}, {"email", email}, {"password", " pw "}, {"deviceName", name}}.dump();
  }

  ScriptedService service_;
  FakeWebViewHost host_;
  LogCapture log_;
  Shield shield_{log_.writer(), &host_, "", 3600};
  std::deque<std::function<void()>> actions_;
  int logged_in_calls_ = 0;
  int dashboard_calls_ = 0;
  // Members are built in declaration order, so `service_` and `shield_` already exist when this
  // line uses `service_.base_url()` and a reference to `shield_`. The first callback counts
  // dashboard opens and the second counts completed logins.
  LoginCover cover_{log_.writer(), shield_, service_.base_url() + "/",
                    {[this] { ++dashboard_calls_; }, [this] { ++logged_in_calls_; }},
                    [this](std::function<void()> action) { actions_.push_back(std::move(action)); }};
};

// A second `do_login` while the cover is up creates nothing, so the count stays at two. After
// dismissing, a stored name containing quotes must appear js_str-escaped in a fresh pair of
// windows, which brings the total created to four.
TEST_F(LoginCoverTest, OpensOnEveryDisplayOnceWithTheStoredNameOrTheSystemName) {
  cover_.do_login();
  cover_.do_login();  // already up: nothing more
  ASSERT_EQ(host_.created().size(), 2u);
  const std::string page = host_.open().begin()->second.html;
  EXPECT_NE(page.find(js_str(Json(system_device_name()))), std::string::npos);

  shield_.dismiss();
  set_device_name("Kitchen \"PC\"");
  cover_.do_login();
  EXPECT_EQ(host_.created().size(), 4u);
  EXPECT_NE(host_.open().begin()->second.html.find(js_str(Json("Kitchen \"PC\""))), std::string::npos);
}

TEST_F(LoginCoverTest, WithoutAWindowTheFailureIsLogged) {
  // Two failures cover both displays, so not one window exists and a single line is logged.
  host_.fail_next_creations(2);
  cover_.do_login();
  EXPECT_EQ(log_.count("tray: could not show the login screen (no cover window could be made)"), 1);
}

// Posting only queues the work, so no request exists until `run_actions`. The login carries no
// Authorization header but does carry the device id. The claim then uses the returned token as a
// bearer and sends the trimmed name.
TEST_F(LoginCoverTest, SuccessWritesTheSessionNamesThePcRefreshesAndTakesTheCoverDown) {
  service_.script("/auth/login", {{200, LOGIN_OK}});
  service_.script("/devices/claim", {{200, R"({"ok":true})"}});
  cover_.do_login();
  page_posts(login_message());
  EXPECT_TRUE(service_.requests().empty()) << "the GUI side never waits on the network";
  run_actions();

  auto login = service_.requests("/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].json(), (Json{{"email", "me@example.test"}, {"password", " pw "}}));
  EXPECT_EQ(login[0].headers.count("Authorization"), 0u);
  EXPECT_EQ(login[0].headers["X-Device-Id"], load_or_create_device().device_id);
  auto claim = service_.requests("/devices/claim");
  ASSERT_EQ(claim.size(), 1u);
  EXPECT_EQ(claim[0].headers["Authorization"], "Bearer tok-1");
  EXPECT_EQ(claim[0].json(), (Json{{"deviceId", load_or_create_device().device_id},
                                   {"name", "Desk PC"},
                                   {"os", load_or_create_device().os}}));

  EXPECT_EQ(parse_json(read_text_file(session_path()).value_or("")),
            (Json{{"token", "tok-1"}, {"email", "me@example.test"}}));
  EXPECT_EQ(device_name(), "Desk PC");
  EXPECT_EQ(logged_in_calls_, 1);
  EXPECT_FALSE(cover_.visible());
  EXPECT_TRUE(host_.open().empty());
}

// A reply without an account still writes the email key, as null.
TEST_F(LoginCoverTest, LoginReplyWithoutAccountWritesANullEmail) {
  service_.script("/auth/login", {{200, R"({"token":"tok-2"})"}});
  service_.script("/devices/claim", {{200, "{}"}});
  cover_.do_login();
  page_posts(login_message());
  run_actions();
  EXPECT_EQ(parse_json(read_text_file(session_path()).value_or("")),
            (Json{{"token", "tok-2"}, {"email", nullptr}}));
}

struct RefusalCase {
  const char* name;
  Answer login;
  Answer claim;
  std::string expected_call;  // the page callback run on every window
};

class LoginRefusalTest : public LoginCoverTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal sends the same callback to both windows, keeps the cover up, and writes no
// session.
TEST_P(LoginRefusalTest, AnswersThePageAndKeepsTheCoverUpWithoutASession) {
  service_.script("/auth/login", {GetParam().login});
  service_.script("/devices/claim", {GetParam().claim});
  cover_.do_login();
  page_posts(login_message());
  run_actions();
  EXPECT_EQ(scripts_on_open_windows(),
            std::vector<std::string>(2, GetParam().expected_call));
  EXPECT_TRUE(cover_.visible());
  EXPECT_FALSE(std::filesystem::exists(session_path()));
  EXPECT_EQ(logged_in_calls_, 0);
}

// Each row pins a fallback text. A non-JSON body becomes "HTTP <status>", and a 409 without an
// error gets the default sentence. A claim whose body is not JSON still calls `loginDeviceLimit`,
// with an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRefusalTest,
    ::testing::Values(
        RefusalCase{"WrongPassword", {401, R"({"error":"Wrong email or password."})"}, {200, "{}"},
                    R"(window.loginFailed("Wrong email or password.");)"},
        RefusalCase{"LoginBodyNotJson", {500, "oops"}, {200, "{}"}, R"(window.loginFailed("HTTP 500");)"},
        RefusalCase{"LoginWithoutToken", {200, R"({"account":{}})"}, {200, "{}"},
                    R"(window.loginFailed("The server's login reply carried no session.");)"},
        RefusalCase{"DeviceLimit", {200, LOGIN_OK},
                    {409, std::string(R"({"error":"This account already has 3 PCs.","devices":)") + DEVICES + "}"},
                    std::string(R"(window.loginDeviceLimit("This account already has 3 PCs.",)") + DEVICES + ");"},
        RefusalCase{"ClaimRefusedWithoutError", {200, LOGIN_OK}, {409, R"({"devices":[]})"},
                    R"(window.loginDeviceLimit("This account already has too many PCs.",[]);)"},
        RefusalCase{"ClaimBodyNotJson", {200, LOGIN_OK}, {502, "bad gateway"},
                    R"(window.loginDeviceLimit("HTTP 502",[]);)"}),
    [](const auto& info) { return info.param.name; });

// The typed name is stored even when the claim is refused and no session is written.
TEST_F(LoginCoverTest, ARefusedClaimStillStoresTheTypedName) {
  service_.script("/auth/login", {{200, LOGIN_OK}});
  service_.script("/devices/claim", {{409, R"({"error":"full","devices":[]})"}});
  cover_.do_login();
  page_posts(login_message("me@example.test", "Attic"));
  run_actions();
  EXPECT_EQ(device_name(), "Attic");
  EXPECT_FALSE(std::filesystem::exists(session_path()));
}

// A second cover shares `shield_` and posts to a loopback port 1 address. Only the prefix is
// compared, because the rest of the message is error text from the system.
TEST_F(LoginCoverTest, AnUnreachableServiceIsPutInWords) {
  LoginCover cover(log_.writer(), shield_, "http://127.0.0.1:1", {},
                   [this](std::function<void()> action) { actions_.push_back(std::move(action)); });
  cover.do_login();
  page_posts(login_message());
  run_actions();
  auto scripts = scripts_on_open_windows();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].rfind(R"(window.loginFailed("Could not reach the server: )", 0), 0u) << scripts[0];
}

// This PC's own files failing (a folder where device.json or session.json
// belongs) must still answer the page, which would otherwise wait on
// "Logging in…" for ever, and leave a line in the log.
TEST_F(LoginCoverTest, AFileOfThisPcThatCannotBeWrittenAnswersThePageAndTheLog) {
  // A folder created where the file belongs makes that path a directory, so writing device.json or
  // session.json fails. Each case logs one line and answers both windows.
  struct Case {
    const char* name;
    std::filesystem::path (*blocked)();
  } cases[] = {{"device identity", device_path}, {"session", session_path}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.script("/auth/login", {{200, LOGIN_OK}});
    service_.script("/devices/claim", {{200, "{}"}});
    std::filesystem::create_directories(c.blocked() / "in-the-way");
    // Each case clears the log and scripts the service afresh. At the end it dismisses the cover
    // and removes the blocking folder, so the second case starts clean.
    log_.clear();
    cover_.do_login();
    page_posts(login_message());
    run_actions();
    auto scripts = scripts_on_open_windows();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].rfind(R"(window.loginFailed("Could not log in on this PC: )", 0), 0u)
        << scripts[0];
    EXPECT_EQ(log_.count_containing("tray: login failed: Could not log in on this PC: "), 1);
    EXPECT_TRUE(cover_.visible());
    EXPECT_FALSE(std::filesystem::is_regular_file(session_path()));
    EXPECT_EQ(logged_in_calls_, 0);
    shield_.dismiss();
    std::filesystem::remove_all(c.blocked());
  }
}

TEST_F(LoginCoverTest, CancelAndDashboardTakeTheCoverDownAndOtherMessagesAreIgnored) {
  cover_.do_login();
  // Text that is not JSON, an array, an unknown type and "ff" are all ignored, and the cover stays
  // up.
  for (const char* ignored : {"not json", "[1,2]", R"({"type":"dance"})", "ff"}) page_posts(ignored);
  EXPECT_TRUE(cover_.visible());
  page_posts(R"({"type":"login_cancel"})");
  EXPECT_FALSE(cover_.visible());
  EXPECT_EQ(dashboard_calls_, 0);

  cover_.do_login();
  page_posts(R"({"type":"open_dashboard"})");
  EXPECT_FALSE(cover_.visible());
  EXPECT_EQ(dashboard_calls_, 1);
  // Neither cancelling nor opening the dashboard queues any work.
  EXPECT_TRUE(actions_.empty());
}

// Cancelling hides the cover, but a login already queued still finishes, writes the session and
// reports success.
TEST_F(LoginCoverTest, ALoginStillInFlightWhenTheCoverLeftStillLogsIn) {
  service_.script("/auth/login", {{200, LOGIN_OK}});
  service_.script("/devices/claim", {{200, "{}"}});
  cover_.do_login();
  page_posts(login_message());
  page_posts(R"({"type":"login_cancel"})");
  EXPECT_FALSE(cover_.visible());
  run_actions();
  EXPECT_TRUE(std::filesystem::exists(session_path()));
  EXPECT_EQ(logged_in_calls_, 1);
}

}  // namespace
}  // namespace orbitkeeper::testing
