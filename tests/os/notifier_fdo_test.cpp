// Desktop notifications against python3-dbusmock's notification daemon on a
// private session bus: what the service is asked to show, markup escaping,
// clicks opening exactly their own link, the links of notifications never
// closed held to a bound, a service that starts late, and no service at all.

#include "os/linux/notifier_fdo.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "os/linux/default_browser.h"
#include "tests/support/dbus_mock.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::Bus;
using testing::DbusMock;
using testing::wait_for;

// The bus name and object path the notifier calls, and the ones the mock claims.
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";

// One Notify call as the service received it.
struct Notified {
  // Notify's arguments arrive as app name (0), replaces id, icon, summary (3), body (4) and
  // actions (5); only these four are kept.
  std::string app_name, summary, body;
  std::vector<std::string> actions;
};

// Each recorded argument is a variant boxed in the tuple: take the child, unwrap the inner
// variant, and copy the string before both references are dropped.
std::string text_at(GVariant* arguments, gsize index) {
  GVariant* boxed = g_variant_get_child_value(arguments, index);
  GVariant* value = g_variant_get_variant(boxed);
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(boxed);
  return text;
}

// The same unwrapping for a string array. Actions come as key and label pairs, such as {"default",
// "Open"}.
std::vector<std::string> texts_at(GVariant* arguments, gsize index) {
  GVariant* boxed = g_variant_get_child_value(arguments, index);
  GVariant* value = g_variant_get_variant(boxed);
  std::vector<std::string> texts;
  for (gsize i = 0; i < g_variant_n_children(value); ++i) {
    GVariant* item = g_variant_get_child_value(value, i);
    texts.push_back(g_variant_get_string(item, nullptr));
    g_variant_unref(item);
  }
  g_variant_unref(value);
  g_variant_unref(boxed);
  return texts;
}

// Links handed to the opener instead of a browser.
class OpenedLinks {
 public:
  // Records each link under the mutex, since all() polls from the test thread while clicks are
  // handled. Returning nullopt reports the link as opened without error.
  LinkOpener opener() {
    return [this](const std::string& url) -> std::optional<std::string> {
      std::lock_guard<std::mutex> lock(mutex_);
      links_.push_back(url);
      return std::nullopt;
    };
  }
  // Returns a copy, so callers compare it without holding the lock.
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return links_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> links_;
};

class FdoNotifierTest : public testing::DbusMockTest {
 protected:
  // The previous mock is dropped before a new one claims the same bus name. The parameters are
  // JSON for the template, such as a capability list.
  void start_service(const std::string& parameters = "{}") {
    service_.reset();
    service_ = std::make_unique<DbusMock>(buses(), Bus::session, SERVICE, "notification_daemon",
                                          parameters);
    ASSERT_TRUE(service_->ready()) << "the notification service mock did not come up";
  }
  // Decodes every Notify the mock recorded, in order, and releases each argument tuple once it is
  // decoded.
  std::vector<Notified> notified() {
    std::vector<Notified> all;
    for (GVariant* arguments : service_->method_calls(PATH, "Notify")) {
      all.push_back({text_at(arguments, 0), text_at(arguments, 3), text_at(arguments, 4),
                     texts_at(arguments, 5)});
      g_variant_unref(arguments);
    }
    return all;
  }
  // Emits ActionInvoked with a notification id and an action key, as the daemon does when a person
  // clicks.
  void click(guint32 id, const char* action) {
    service_->emit_signal(PATH, SERVICE, "ActionInvoked", "us",
                          {g_variant_new_uint32(id), g_variant_new_string(action)});
  }

  std::unique_ptr<DbusMock> service_;
  testing::LogCapture log_;
  OpenedLinks opened_;
};

TEST_F(FdoNotifierTest, ShowsTitleAndBodyUnderTheAppNameWithTheLinkAsDefaultAction) {
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::string> actions;
  } cases[] = {
      {"with a link", "http://127.0.0.1:4280/app?n=42#missions", {"default", "Open"}},
      {"without a link", "", {}},
  };
  start_service();
  std::unique_ptr<Notifier> notifier = make_notifier(log_.writer(), opened_.opener());
  ASSERT_TRUE(notifier->available());
  for (const auto& c : cases) {
    // Clears the recorded calls so each case sees only its own Notify.
    service_->clear_calls(PATH);
    EXPECT_EQ(notifier->show("Time for a break", "Your limit is near", c.url), std::nullopt)
        << c.name;
    std::vector<Notified> shown = notified();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].app_name, "Orbitkeeper") << c.name;
    EXPECT_EQ(shown[0].summary, "Time for a break") << c.name;
    EXPECT_EQ(shown[0].body, "Your limit is near") << c.name;
    // A link becomes the default action labelled "Open"; without a link no actions are sent.
    EXPECT_EQ(shown[0].actions, c.actions) << c.name;
  }
  // A successful show logs nothing.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});
}

TEST_F(FdoNotifierTest, BodyShowsAsWrittenWhetherOrNotTheServiceReadsMarkup) {
  struct Case {
    const char* name;
    const char* parameters;
    const char* body_sent;
  } cases[] = {
      {"service reads markup", "{}", "A &amp; B &lt;c&gt; &amp;amp;"},
      {"service shows plain text", R"({"capabilities": "body actions"})", "A & B <c> &amp;"},
  };
  for (const auto& c : cases) {
    start_service(c.parameters);
    std::unique_ptr<Notifier> notifier = make_notifier(log_.writer(), opened_.opener());
    ASSERT_TRUE(notifier->available()) << c.name;
    EXPECT_EQ(notifier->show("A & B <c>", "A & B <c> &amp;", ""), std::nullopt) << c.name;
    std::vector<Notified> shown = notified();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    // The summary is plain text in every service.
    EXPECT_EQ(shown[0].summary, "A & B <c>") << c.name;
    EXPECT_EQ(shown[0].body, c.body_sent) << c.name;
  }
}

TEST_F(FdoNotifierTest, ClickOpensExactlyItsOwnLink) {
  start_service();
  std::unique_ptr<Notifier> notifier = make_notifier(log_.writer(), opened_.opener());
  ASSERT_TRUE(notifier->available());
  // The mock numbers notifications from 1.
  ASSERT_EQ(notifier->show("first", "", "http://x/app?n=1"), std::nullopt);
  ASSERT_EQ(notifier->show("second, no link", "", ""), std::nullopt);
  // None of these three may open anything: id 2 has no link, "snooze" is not the default action,
  // and 99 was not shown by us.
  click(2, "default");    // ours, without a link
  click(1, "snooze");     // ours, another action
  click(99, "default");   // another program's notification
  click(1, "default");
  // Waits for the asynchronous open of id 1's link before the next step, so the order of opened
  // links is fixed.
  ASSERT_TRUE(wait_for([&] { return !opened_.all().empty(); }));

  // Once the service closes id 1 the notifier forgets its link, so the next click on 1 opens
  // nothing. The final list therefore holds only the links of 1 and 3.
  service_->invoke(PATH, SERVICE, "CloseNotification", g_variant_new("(i)", 1));
  click(1, "default");    // closed: forgotten
  ASSERT_EQ(notifier->show("third", "", "http://x/app?n=3#y"), std::nullopt);
  click(3, "default");
  ASSERT_TRUE(wait_for([&] { return opened_.all().size() >= 2; }));
  EXPECT_EQ(opened_.all(), (std::vector<std::string>{"http://x/app?n=1", "http://x/app?n=3#y"}));
}

// The mock never says a notification closed unless asked to close it, like
// the daemons that never do.
TEST_F(FdoNotifierTest, LinksOfNotificationsNeverClosedAreBoundedOldestFirst) {
  start_service();
  std::unique_ptr<Notifier> notifier = make_notifier(log_.writer(), opened_.opener());
  ASSERT_TRUE(notifier->available());
  // One more than the bound is shown, so the oldest, id 1, has been let go while id 2 and the
  // newest are still kept.
  const guint32 newest = NOTIFICATION_LINKS_KEPT + 1;
  for (guint32 id = 1; id <= newest; ++id) {
    ASSERT_EQ(notifier->show("n", "", "http://x/app?n=" + std::to_string(id)), std::nullopt);
  }
  click(1, "default");  // the oldest, let go
  click(2, "default");
  click(newest, "default");
  ASSERT_TRUE(wait_for([&] { return opened_.all().size() >= 2; }));
  EXPECT_EQ(opened_.all(), (std::vector<std::string>{"http://x/app?n=2",
                                                     "http://x/app?n=" + std::to_string(newest)}));
}

// A desktop may start its notification daemon after the agent: the next
// notice finds it, and its clicks open their links.
TEST_F(FdoNotifierTest, AServiceThatStartsAfterTheAgentIsUsedForTheNextNotice) {
  // The service is looked up again on the next call, without a new notifier. The log should say
  // "not found" once and "found" once.
  std::unique_ptr<Notifier> notifier = make_notifier(log_.writer(), opened_.opener());
  EXPECT_FALSE(notifier->available());
  start_service();
  ASSERT_TRUE(notifier->available());
  EXPECT_EQ(notifier->show("late", "", "http://x/app?n=1"), std::nullopt);
  ASSERT_EQ(notified().size(), 1u);
  click(1, "default");
  ASSERT_TRUE(wait_for([&] { return !opened_.all().empty(); }));
  EXPECT_EQ(opened_.all(), std::vector<std::string>{"http://x/app?n=1"});
  EXPECT_EQ(log_.count_containing("notifications: no desktop notification service ("), 1);
  EXPECT_EQ(log_.count("notifications: desktop notification service found"), 1);
}

TEST_F(FdoNotifierTest, NoServiceMeansUnavailableLoggedOnce) {
  struct Case {
    const char* name;
    bool session_bus;
  } cases[] = {
      {"no notification service on the bus", true},
      {"no session bus", false},
  };
  // Both variables are saved so each case can restore them. XDG_RUNTIME_DIR may be unset, so it is
  // restored only if it was there.
  const std::string session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved_runtime =
      runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
  for (const auto& c : cases) {
    log_.clear();
    // With both unset, no session bus address can be found, not even the default socket under the
    // runtime directory.
    if (!c.session_bus) {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::unique_ptr<Notifier> notifier = make_notifier(log_.writer(), opened_.opener());
    // Concurrent first calls resolve once.
    std::vector<std::thread> callers;
    // Four threads ask at once; the single log line checked below shows the lookup ran only once.
    for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_FALSE(notifier->available()); });
    for (std::thread& caller : callers) caller.join();
    // When unavailable, show returns an error text without logging more.
    EXPECT_NE(notifier->show("t", "b", ""), std::nullopt) << c.name;
    EXPECT_EQ(log_.lines().size(), 1u) << c.name;
    EXPECT_EQ(log_.count_containing("notifications: no desktop notification service ("), 1)
        << c.name;
    setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    if (saved_runtime) setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1);
  }
}

TEST(DefaultBrowser, HandsTheLinkToXdgOpenAsItsOneArgument) {
  const std::filesystem::path bin =
      std::filesystem::temp_directory_path() / ("orbitkeeper-xdg-" + std::to_string(getpid()));
  std::filesystem::create_directories(bin);
  const std::filesystem::path noted = bin / "args";
  {
    std::ofstream tool(bin / "xdg-open");
    tool << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << noted.string() << ".tmp'\nmv '"
         << noted.string() << ".tmp' '" << noted.string() << "'\n";
  }
  ::chmod((bin / "xdg-open").c_str(), 0755);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  // A quote or a semicolon would matter to a shell, and must not here.
  const std::string url = "http://127.0.0.1:4280/app?a=1&n=7#it's;done";
  EXPECT_EQ(open_in_default_browser(url), std::nullopt);
  // PATH is restored right after the call, before waiting for the tool's output.
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(noted); }));
  std::ifstream args(noted);
  std::stringstream text;
  text << args.rdbuf();
  EXPECT_EQ(text.str(), url + "\n");
  std::filesystem::remove_all(bin);
}

}  // namespace
}  // namespace orbitkeeper
