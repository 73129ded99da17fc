// The logind power listener against python3-dbusmock's logind on a private
// system bus: sleep and wake, this session's lock and unlock (found three
// ways), edges only, failing handlers, one thread, and no logind at all.

#include "os/linux/power_logind.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "tests/support/dbus_mock.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::Bus;
using testing::DbusMock;
using testing::wait_for;

// The bus name, manager object path and the two interfaces that the logind mock serves and the
// tests call or signal on.
constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIN1_MANAGER_PATH = "/org/freedesktop/login1";
constexpr const char* MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* SESSION = "org.freedesktop.login1.Session";

// Which events reached the handlers, in order.
class Events {
 public:
  // Fills the four handlers by position. Passing with_lock false leaves the lock slot null, which
  // is the case AbsentLockHandlerIgnoresLocks checks.
  PowerHandlers handlers(bool with_lock = true) {
    return {note("suspend"), note("resume"), with_lock ? note("lock") : nullptr, note("unlock")};
  }
  // The closure captures this, so an Events must outlive any listener holding its handlers. The
  // mutex is needed because handlers may run on the listener's thread while the test thread reads
  // the counts.
  std::function<void()> note(const std::string& name) {
    return [this, name] {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(name);
    };
  }
  long count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count(seen_.begin(), seen_.end(), name);
  }
  // Polls through wait_for and reports whether the count reached at least times before wait_for
  // gave up.
  bool reach(const std::string& name, long times) {
    return wait_for([&] { return count(name) >= times; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Threads of this process with that name.
int threads_named(const std::string& name) {
  // Each entry under /proc/self/task is one thread, and its comm file holds the thread's name. The
  // kernel keeps up to 15 bytes of it, so the 14-byte "power-listener" compares whole.
  int found = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++found;
  }
  return found;
}

std::string session_path(const std::string& id) { return "/org/freedesktop/login1/session/" + id; }

class LogindPowerTest : public testing::DbusMockTest {
 public:
  // XDG_SESSION_ID is saved and cleared so the listener cannot find the session from the real
  // environment. Only the cases that set it on purpose use that route.
  void SetUp() override {
    DbusMockTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const char* id = std::getenv("XDG_SESSION_ID");
    saved_session_id_ = id != nullptr ? std::optional<std::string>(id) : std::nullopt;
    unsetenv("XDG_SESSION_ID");
    logind_ = std::make_unique<DbusMock>(buses(), Bus::system, LOGIND, "logind");
    ASSERT_TRUE(logind_->ready()) << "the logind mock did not come up";
  }
  // The listener is destroyed before the logind mock, so it is never left on a bus whose service
  // is gone. The variable is restored only if it was set before, so an unset one stays unset.
  void TearDown() override {
    listener_.reset();
    logind_.reset();
    if (saved_session_id_) setenv("XDG_SESSION_ID", saved_session_id_->c_str(), 1);
  }

  // A session of this user, which logind tells us holds this process.
  void add_own_session(const std::string& id) {
    add_session(id);
    // The mocked GetSessionByPID ignores its argument and returns this session's path for any pid.
    logind_->add_method(LOGIN1_MANAGER_PATH, MANAGER, "GetSessionByPID", "u", "o",
                        "ret = '" + session_path(id) + "'");
  }
  void add_session(const std::string& id) {
    // The arguments follow the logind template's AddSession: session id, seat, uid, user name and
    // active flag. Using getuid makes every added session belong to the running user.
    logind_->mock_text(LOGIN1_MANAGER_PATH, "AddSession",
                       g_variant_new("(ssusb)", id.c_str(), "seat0", guint32(getuid()), "tester", TRUE));
  }
  void start(PowerHandlers handlers) {
    std::string failure;
    // On a null result, failure holds the reason, which is shown if the assertion fails.
    listener_ = make_power_listener(log_.writer(), std::move(handlers), failure);
    ASSERT_TRUE(listener_) << failure;
    ASSERT_TRUE(listener_->start());
  }
  void session_call(const std::string& id, const char* method) {
    logind_->invoke(session_path(id), SESSION, method, nullptr);
  }
  void set_locked_hint(const std::string& id, bool locked) {
    logind_->invoke(session_path(id), SESSION, "SetLockedHint", g_variant_new("(b)", locked));
  }
  // logind sends true just before the machine sleeps and false after it wakes.
  void prepare_for_sleep(bool sleeping) {
    logind_->emit_signal(LOGIN1_MANAGER_PATH, MANAGER, "PrepareForSleep", "b",
                         {g_variant_new_boolean(sleeping)});
  }

  std::unique_ptr<DbusMock> logind_;
  testing::LogCapture log_;
  Events events_;
  std::unique_ptr<PowerListener> listener_;
  std::optional<std::string> saved_session_id_;
};

TEST_F(LogindPowerTest, SleepAndWakeReachTheirHandlersWithTheirLogLines) {
  struct Case {
    const char* name;
    bool sleeping;
    const char* event;
    const char* line;
  } cases[] = {
      {"going to sleep", true, "suspend", "power: machine is going to sleep"},
      {"woken", false, "resume", "power: machine resumed"},
  };
  // One listener hears both signals in turn. The final counts of one each show that neither signal
  // reached a handler twice.
  start(events_.handlers());
  for (const auto& c : cases) {
    prepare_for_sleep(c.sleeping);
    EXPECT_TRUE(events_.reach(c.event, 1)) << c.name;
    EXPECT_EQ(log_.count(c.line), 1) << c.name;
  }
  EXPECT_EQ(events_.count("suspend"), 1);
  EXPECT_EQ(events_.count("resume"), 1);
}

TEST_F(LogindPowerTest, LockAndUnlockOfThisSessionWhereverItIsFound) {
  struct Case {
    const char* name;
    std::function<void(LogindPowerTest&)> arrange;
  } cases[] = {
      {"the session holding the process", [](LogindPowerTest& t) { t.add_own_session("c1"); }},
      {"the session XDG_SESSION_ID names",
       [](LogindPowerTest& t) {
         t.add_session("c1");
         setenv("XDG_SESSION_ID", "c1", 1);
       }},
      {"the user's display session (a user service)",
       [](LogindPowerTest& t) {
         t.add_session("c1");
         // The template's GetUser adds a number to a text and fails.
         t.logind_->add_method(LOGIN1_MANAGER_PATH, MANAGER, "GetUser", "u", "o",
                               "ret = '/org/freedesktop/login1/user/%d' % args[0]");
         // The user object path ends in the uid. Its Display property is a (so) pair: the session
         // id and that session's object path.
         const std::string user = "/org/freedesktop/login1/user/" + std::to_string(getuid());
         t.logind_->set_property(user, "org.freedesktop.login1.User", "Display",
                                 g_variant_new("(so)", "c1", session_path("c1").c_str()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh logind mock, so a method added by an earlier case, such as
    // GetSessionByPID or GetUser, cannot answer for a later one.
    logind_.reset();
    logind_ = std::make_unique<DbusMock>(buses(), Bus::system, LOGIND, "logind");
    ASSERT_TRUE(logind_->ready());
    c.arrange(*this);
    // "other" also belongs to this user, so the listener must pick c1 specifically rather than any
    // session of the user.
    add_session("other");
    // A local Events gives each case counts starting from zero. listener_ is reset before the loop
    // body ends because its handlers point at this object.
    Events events;
    std::string failure;
    listener_ = make_power_listener(log_.writer(), events.handlers(), failure);
    ASSERT_TRUE(listener_ && listener_->start()) << failure;

    session_call("other", "Lock");
    session_call("c1", "Lock");
    EXPECT_TRUE(events.reach("lock", 1));
    session_call("c1", "Unlock");
    EXPECT_TRUE(events.reach("unlock", 1));
    // Signals arrive in order: the other session's lock came first.
    EXPECT_EQ(events.count("lock"), 1);
    listener_.reset();
    // Cleared so the XDG_SESSION_ID route cannot carry over into the next case.
    unsetenv("XDG_SESSION_ID");
  }
}

TEST_F(LogindPowerTest, SessionFoundByOurOwnProcess) {
  add_own_session("c1");
  start(events_.handlers());
  // Each recorded call is a reference the test owns; all are released after the pid is checked.
  std::vector<GVariant*> calls = logind_->method_calls(LOGIN1_MANAGER_PATH, "GetSessionByPID");
  ASSERT_EQ(calls.size(), 1u);
  GVariant* pid = g_variant_get_child_value(calls[0], 0);
  // The recorded argument comes wrapped in a variant, so it is unwrapped once before reading the
  // uint32.
  GVariant* value = g_variant_get_variant(pid);
  EXPECT_EQ(g_variant_get_uint32(value), guint32(getpid()));
  g_variant_unref(value);
  g_variant_unref(pid);
  for (GVariant* call : calls) g_variant_unref(call);
}

TEST_F(LogindPowerTest, LockAndUnlockFireOnChangesOnly) {
  // A locker both receives the Lock request and then reports LockedHint;
  // some desktops only report the hint.
  add_own_session("c1");
  start(events_.handlers());
  // The Lock request and the hint both mean locked, so together they give one lock event. Clearing
  // the hint then gives the unlock.
  session_call("c1", "Lock");
  set_locked_hint("c1", true);
  set_locked_hint("c1", false);
  ASSERT_TRUE(events_.reach("unlock", 1));
  EXPECT_EQ(events_.count("lock"), 1);

  // Unlock while already unlocked gives nothing. The hint alone then gives the second lock, and
  // the Unlock request the second unlock, for two of each.
  session_call("c1", "Unlock");  // already unlocked
  set_locked_hint("c1", true);   // a locker that sends no request
  ASSERT_TRUE(events_.reach("lock", 2));
  session_call("c1", "Unlock");
  ASSERT_TRUE(events_.reach("unlock", 2));
  EXPECT_EQ(events_.count("lock"), 2);
  EXPECT_EQ(events_.count("unlock"), 2);
}

TEST_F(LogindPowerTest, StartsLockedWhenTheSessionIsLocked) {
  // Unlocking a session that was locked before the agent started is an edge.
  add_own_session("c1");
  // The hint is set before start, so the listener's first reading is locked, and clearing it
  // afterwards counts as a change.
  set_locked_hint("c1", true);
  start(events_.handlers());
  set_locked_hint("c1", false);
  EXPECT_TRUE(events_.reach("unlock", 1));
  // Once the later suspend has arrived, anything handled before it has also arrived. A lock count
  // of zero then shows that no lock was fired for the starting state.
  prepare_for_sleep(true);
  ASSERT_TRUE(events_.reach("suspend", 1));
  EXPECT_EQ(events_.count("lock"), 0);
}

TEST_F(LogindPowerTest, AbsentLockHandlerIgnoresLocks) {
  // The agent passes no lock handler: its scan sees locks for itself.
  add_own_session("c1");
  start(events_.handlers(/*with_lock=*/false));
  session_call("c1", "Lock");
  session_call("c1", "Unlock");
  // The unlock still arrives, so the listener tracks the lock state even when no lock handler is
  // given.
  EXPECT_TRUE(events_.reach("unlock", 1));
  EXPECT_EQ(events_.count("lock"), 0);
}

TEST_F(LogindPowerTest, FailingHandlerIsLoggedPerEventAndLaterEventsArrive) {
  add_own_session("c1");
  PowerHandlers handlers = events_.handlers();
  // A std::exception's message goes into the log line. The int thrown at 244 has none, so it is
  // logged as "unknown error".
  handlers.on_suspend = [] { throw std::runtime_error("disk full"); };
  handlers.on_lock = [] { throw 42; };
  start(handlers);
  prepare_for_sleep(true);
  // Two sleep signals in a row give two suspend calls and two failure lines. Sleep signals are
  // passed on each time, unlike lock changes, which only fire on a change.
  prepare_for_sleep(true);
  session_call("c1", "Lock");
  prepare_for_sleep(false);
  session_call("c1", "Unlock");
  // Waiting for the last two events first means the earlier failures have been logged by the time
  // the lines are counted.
  EXPECT_TRUE(events_.reach("resume", 1));
  EXPECT_TRUE(events_.reach("unlock", 1));
  EXPECT_EQ(log_.count("power: suspend handler failed: disk full"), 2);
  EXPECT_EQ(log_.count("power: lock handler failed: unknown error"), 1);
}

TEST_F(LogindPowerTest, StartTwiceMakesOneThreadAndStopEndsIt) {
  add_own_session("c1");
  std::string failure;
  listener_ = make_power_listener(log_.writer(), events_.handlers(), failure);
  ASSERT_TRUE(listener_);
  // Making the listener starts no thread; only start does.
  EXPECT_EQ(threads_named("power-listener"), 0);
  EXPECT_TRUE(listener_->start());
  // A second start also reports true but leaves the count at one thread.
  EXPECT_TRUE(listener_->start());
  EXPECT_EQ(threads_named("power-listener"), 1);
  prepare_for_sleep(true);
  ASSERT_TRUE(events_.reach("suspend", 1));
  // stop is called from a separate thread that is joined at once, so stopping does not depend on
  // which thread created the listener.
  std::thread([this] { listener_->stop(); }).join();
  EXPECT_TRUE(wait_for([] { return threads_named("power-listener") == 0; }));
}

TEST_F(LogindPowerTest, WithoutASessionSleepAndWakeStillArrive) {
  // No session is added and XDG_SESSION_ID is cleared, so lock tracking is unavailable. That is
  // logged once, while sleep signals still arrive.
  start(events_.handlers());
  EXPECT_EQ(log_.count_containing("power: lock/unlock notifications unavailable ("), 1);
  prepare_for_sleep(true);
  EXPECT_TRUE(events_.reach("suspend", 1));
}

TEST_F(LogindPowerTest, NoLogindGivesNoListenerAndTheReason) {
  struct Case {
    const char* name;
    std::function<void(LogindPowerTest&)> arrange;
    const char* reason;
  } cases[] = {
      {"logind not running", [](LogindPowerTest& t) { t.logind_->stop(); },
       "logind is not on the system bus"},
      {"no system bus",
       [](LogindPowerTest& t) {
         // Points the system bus address at a socket path inside the test's bus folder that does
         // not exist.
         setenv("DBUS_SYSTEM_BUS_ADDRESS",
                ("unix:path=" + (t.buses().folder() / "absent").string()).c_str(), 1);
       },
       "no system bus: "},
  };
  // Read once before the cases and restored after each one, so the second case starts from the
  // real private bus address.
  const std::string system_bus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  for (const auto& c : cases) {
    c.arrange(*this);
    std::string failure;
    EXPECT_EQ(make_power_listener(log_.writer(), events_.handlers(), failure), nullptr) << c.name;
    // Only the start of the reason is compared, because the no-bus reason has details after its
    // colon.
    EXPECT_TRUE(failure.starts_with(c.reason)) << c.name << ": " << failure;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus.c_str(), 1);
  }
}

}  // namespace
}  // namespace orbitkeeper
