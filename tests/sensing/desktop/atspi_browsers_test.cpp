// The AT-SPI address bar and the window in front read from the
// accessibility tree, against real Chromium and Firefox windows. Run by
// ctest on a private X server with openbox and a private session bus (which
// starts the accessibility bus on demand, with settings of its own, so
// accessibility starts off as on a fresh account); run by atspi_wayland.sh
// inside a headless Wayland session (ORBITKEEPER_TEST_SESSION=wayland), on
// that session's display and bus, where the window list names no process.
// Either way the GTK main loop runs on its own thread as in the agent, and
// pages come from a loopback HTTP server whose host the adapter reads back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/sensing/site.h"
#include "common/json.h"
#include "common/platform.h"
#include "os/linux/address_bar_atspi.h"
#include "os/linux/foreground_atspi_frame.h"
#include "os/linux/foreground_ewmh.h"
#include "os/linux/gtk_main_thread.h"
#include "os/linux/gtk_thread_errand.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/virtual_display.h"

// Xlib last: its Success and None macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace orbitkeeper {
namespace {

using Outcome = AddressBarReading::Outcome;
using namespace std::chrono_literals;

constexpr const char* CHROMIUM = "/usr/bin/chromium";
constexpr const char* FIREFOX = "/usr/bin/firefox-esr";

// A fresh profile's start-up connections (updates, telemetry, safe-browsing
// lists, captive-portal checks) wait for a network this machine does not
// have, and the welcome pages would take the place of the test's page.
constexpr const char* FIREFOX_PREFS[] = {
    R"("browser.shell.checkDefaultBrowser", false)",
    R"("browser.startup.homepage_override.mstone", "ignore")",
    R"("browser.aboutwelcome.enabled", false)",
    R"("datareporting.policy.dataSubmissionEnabled", false)",
    R"("datareporting.healthreport.uploadEnabled", false)",
    R"("toolkit.telemetry.enabled", false)",
    R"("app.normandy.enabled", false)",
    R"("app.update.auto", false)",
    R"("extensions.update.enabled", false)",
    R"("extensions.getAddons.cache.enabled", false)",
    R"("browser.safebrowsing.malware.enabled", false)",
    R"("browser.safebrowsing.phishing.enabled", false)",
    R"("browser.safebrowsing.downloads.enabled", false)",
    R"("browser.safebrowsing.update.enabled", false)",
    R"("network.captive-portal-service.enabled", false)",
    R"("network.connectivity-service.enabled", false)",
    R"("network.dns.disablePrefetch", true)",
    R"("network.prefetch-next", false)",
    R"("browser.search.update", false)",
    R"("browser.newtabpage.enabled", false)",
    R"("services.settings.server", "http://127.0.0.1:9/")",
    R"("browser.region.network.url", "")",
    R"("media.gmp-manager.url", "")",
    R"("browser.discovery.enabled", false)",
    R"("security.OCSP.enabled", 0)",
};

bool installed(const std::string& tool) {
  return tool.starts_with('/') ? access(tool.c_str(), X_OK) == 0
                               : !testing::find_on_path(tool).empty();
}

// A child process started from an argument vector; its standard output goes
// to out_fd when given. Ended with SIGTERM and reaped when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, int out_fd = -1) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, quiet, STDERR_FILENO);
    if (out_fd < 0) posix_spawn_file_actions_adddup2(&actions, quiet, STDOUT_FILENO);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(quiet);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return ready();
}

// What dbus-run-session does: a session dbus-daemon of our own, its address
// in our environment, so every child (and the accessibility bus it starts)
// lives on it and on the private X server.
std::unique_ptr<Child> start_session_bus() {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  auto daemon = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, fds[1]);
  close(fds[1]);
  std::string address;
  pollfd ready{fds[0], POLLIN, 0};
  while (poll(&ready, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    address += c;
  }
  close(fds[0]);
  if (address.empty()) return nullptr;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  unsetenv("AT_SPI_BUS_ADDRESS");
  return daemon;
}

bool session_says_accessibility_enabled() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool enabled = g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return enabled;
}

// Everything a test shares with its fixture, started once per test program.
struct Desktop {
  bool wayland = false;
  std::string skip;
  std::filesystem::path folder;
  std::unique_ptr<testing::VirtualDisplay> xvfb;
  std::unique_ptr<Child> bus;
  std::thread gtk;
  testing::LogCapture log;
  std::unique_ptr<AtspiAddressBar> bar;
  testing::LoopbackServer http;
  std::unique_ptr<Child> chromium;
  std::unique_ptr<Child> firefox;

  Desktop() {
    const char* session = std::getenv("ORBITKEEPER_TEST_SESSION");
    wayland = session != nullptr && std::string(session) == "wayland";
    if (!std::filesystem::exists("/usr/libexec/at-spi-bus-launcher")) {
      skip = "at-spi-bus-launcher (at-spi2-core) is not installed";
      return;
    }
    folder = std::filesystem::temp_directory_path() /
             ("orbitkeeper-atspi-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (wayland) {
      if (std::getenv("WAYLAND_DISPLAY") == nullptr || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        skip = "ORBITKEEPER_TEST_SESSION=wayland without a Wayland display and session bus";
        return;
      }
      setenv("MOZ_ENABLE_WAYLAND", "1", 1);
    } else if (!start_x11_session()) {
      return;
    }

    // The agent's arrangement: GTK (and its own accessibility bridge) on
    // one thread that runs the default main context; the caller elsewhere.
    std::promise<void> up;
    std::future<void> loop_started = up.get_future();
    gtk = std::thread([&up] {
      gtk_init(nullptr, nullptr);
      mark_gtk_thread();
      run_gtk_main_loop([&up] { up.set_value(); });
    });
    loop_started.wait();

    http.server.Get(R"(/(.*))", [](const httplib::Request& request, httplib::Response& response) {
      const std::string name = request.matches[1];
      response.set_content("<!doctype html><title>" + name + "</title><h1>" + name + "</h1>",
                           "text/html");
    });
    http.start();
  }

  // A private X server and session bus; the accessibility bus the latter
  // starts reads its switch from settings of the test's own, so it starts
  // off whatever this account's desktop settings say.
  bool start_x11_session() {
    for (const char* tool : {"Xvfb", "dbus-daemon", "openbox"}) {
      if (!installed(tool)) {
        skip = std::string(tool) + " is not installed";
        return false;
      }
    }
    xvfb = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplay::Server::xvfb,
                                                     std::vector<testing::MonitorSize>{{1280, 800}},
                                                     testing::VirtualDisplay::WindowManager::openbox);
    if (xvfb->unavailable()) {
      skip = xvfb->failure();
      return false;
    }
    if (xvfb->name().empty()) return false;
    setenv("DISPLAY", xvfb->name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    bus = start_session_bus();
    return bus != nullptr;
  }

  bool up() const { return gtk.joinable(); }
  std::string failure() const {
    if (xvfb && xvfb->name().empty()) return xvfb->failure();
    return "the session bus did not start";
  }

  // What the agent does as it starts: the address bar asks the session to
  // turn accessibility on.
  void switch_accessibility_on() {
    if (!bar) bar = std::make_unique<AtspiAddressBar>(log.writer());
  }

  // Chromium opening the pages; a second call hands the pages to the
  // running browser, which opens them as tabs of its window.
  std::unique_ptr<Child> open_pages(const std::vector<std::string>& pages) {
    std::vector<std::string> args = {CHROMIUM,
                                     "--force-renderer-accessibility",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + (folder / "chromium").string()};
    if (wayland) args.push_back("--ozone-platform=wayland");
    for (const std::string& page : pages) args.push_back(http.base_url() + "/" + page);
    return std::make_unique<Child>(args);
  }

  // Firefox on a fresh profile of its own (as root it refuses the default
  // one), apart from any Firefox already running.
  std::unique_ptr<Child> open_firefox(const std::string& page) {
    const std::filesystem::path profile = folder / "firefox";
    std::filesystem::create_directories(profile);
    std::ofstream prefs(profile / "user.js");
    for (const char* pref : FIREFOX_PREFS) prefs << "user_pref(" << pref << ");\n";
    prefs.close();
    return std::make_unique<Child>(std::vector<std::string>{
        FIREFOX, "--profile", profile.string(), "--no-remote", http.base_url() + "/" + page});
  }

  ~Desktop() {
    chromium.reset();
    firefox.reset();
    bar.reset();
    if (gtk.joinable()) {
      quit_gtk_main_loop();
      gtk.join();
    }
    bus.reset();
    xvfb.reset();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// The window in front as sway's window list tells it: the focused
// window's app_id and title, and no process, as wlr-foreign-toplevel gives.
FrontWindow sway_focused_window() {
  const ProcessResult tree = run_process({"swaymsg", "-t", "get_tree"}, 10);
  if (!tree.ran || tree.exit_code != 0) return {};
  std::function<FrontWindow(const Json&)> focused = [&focused](const Json& node) -> FrontWindow {
    if (node.value("focused", false)) {
      return {node.value("app_id", Json()).is_string() ? node["app_id"].get<std::string>() : "",
              node.value("name", Json()).is_string() ? node["name"].get<std::string>() : "", 0};
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
      for (const Json& child : node.value(children, Json::array())) {
        FrontWindow front = focused(child);
        if (!front.title.empty()) return front;
      }
    }
    return {};
  };
  const Json root = Json::parse(tree.output, nullptr, false);
  return root.is_discarded() ? FrontWindow{} : focused(root);
}

Desktop* desktop = nullptr;

class BrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop = new Desktop(); }
  static void TearDownTestSuite() {
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    if (!desktop->skip.empty()) GTEST_SKIP() << desktop->skip;
    ASSERT_TRUE(desktop->up()) << desktop->failure();
  }

  // The browser's front window as the window system reports it, once its
  // title starts with the page's: on X11 from EWMH, with the process; on
  // sway from its window list, without.
  FrontWindow front_page(const std::string& app, const std::string& page) {
    EwmhForegroundSource foreground({});
    FrontWindow front;
    wait_until([&] {
      front = desktop->wayland ? sway_focused_window() : foreground.front_context();
      return front.app == app && front.title.starts_with(page);
    }, 60s);
    return front;
  }

  // The bar's reading once it holds a value; the browser builds its tree
  // a little after the window appears.
  AddressBarReading read_when_ready(const FrontWindow& front) {
    AddressBarReading reading;
    wait_until([&] {
      reading = desktop->bar->read_address_bar(front);
      return reading.status == Outcome::value && !reading.text.empty();
    }, 60s);
    return reading;
  }
};

class ChromiumAddressBar : public BrowserTest {
 protected:
  void SetUp() override {
    if (!installed(CHROMIUM)) GTEST_SKIP() << CHROMIUM << " is not installed";
    BrowserTest::SetUp();
    desktop->switch_accessibility_on();
  }
};

class FirefoxAddressBar : public BrowserTest {
 protected:
  void SetUp() override {
    if (!installed(FIREFOX)) GTEST_SKIP() << FIREFOX << " is not installed";
    BrowserTest::SetUp();
  }
};

TEST_F(ChromiumAddressBar, ReadsTheHostOfThePageInFront) {
  // The adapter asked the session to turn accessibility on.
  EXPECT_TRUE(wait_until(session_says_accessibility_enabled, 10s));
  desktop->chromium = desktop->open_pages({"first-page"});
  const FrontWindow front = front_page("chromium", "first-page");
  ASSERT_EQ(front.app, "chromium") << front.title;
  EXPECT_EQ(front.pid, desktop->chromium->pid());

  const AddressBarReading reading = read_when_ready(front);
  ASSERT_EQ(reading.status, Outcome::value) << reading.text;
  EXPECT_TRUE(reading.text.ends_with("/first-page")) << reading.text;
  EXPECT_EQ(site_from_address(reading.text), "127.0.0.1");
}

TEST_F(ChromiumAddressBar, ManyTabsDoNotHideTheAddressBar) {
  if (!desktop->chromium) {
    desktop->chromium = desktop->open_pages({"first-page"});
    // The hand-over below must find this browser up: started while it is
    // still coming up, on a busy machine, it opens a second browser on the
    // same profile instead, and the tabs never reach the window in front.
    ASSERT_TRUE(front_page("chromium", "first-page").title.starts_with("first-page"));
  }
  std::vector<std::string> tabs;
  for (int i = 1; i <= 80; ++i) tabs.push_back("tab-" + std::to_string(i));
  // This second start hands the pages to the running browser and ends.
  const std::unique_ptr<Child> hand_over = desktop->open_pages(tabs);
  // Whichever of the new tabs the browser shows, its bar is the one read.
  const FrontWindow front = front_page("chromium", "tab-");
  const std::string page = front.title.substr(0, front.title.find(' '));
  ASSERT_TRUE(page.starts_with("tab-")) << front.title;
  const AddressBarReading reading = read_when_ready(front);
  ASSERT_EQ(reading.status, Outcome::value) << reading.text;
  EXPECT_TRUE(reading.text.ends_with("/" + page)) << reading.text << " for " << front.title;
}

// The browser's window title is taken once its page has loaded: a title read
// earlier ("Untitled - Chromium") no longer names any of its windows, and a
// window neither active nor named like the front one is not read.
TEST_F(ChromiumAddressBar, TheFrontWindowsProcessIsReadNotAnotherActiveApplication) {
  std::unique_ptr<Child> hand_over;
  if (!desktop->chromium) {
    desktop->chromium = desktop->open_pages({"behind-decoy"});
  } else {
    hand_over = desktop->open_pages({"behind-decoy"});
  }
  const FrontWindow browser = front_page("chromium", "behind-decoy");
  ASSERT_EQ(browser.app, "chromium");
  // A window of another accessible application takes the focus, with an
  // unfocused field named "Search" that holds another host.
  GtkWidget* window = nullptr;
  call_on_gtk_thread([&window] {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Decoy");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "decoy.example");
    atk_object_set_name(gtk_widget_get_accessible(entry), "Search");
    GtkWidget* button = gtk_button_new_with_label("Go");
    gtk_container_add(GTK_CONTAINER(box), entry);
    gtk_container_add(GTK_CONTAINER(box), button);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(button);
    gtk_window_present(GTK_WINDOW(window));
  });
  EwmhForegroundSource foreground({});
  EXPECT_TRUE(wait_until([&] { return foreground.front_context().title == "Decoy"; }, 10s));

  // Asked for the browser's process, the browser's bar is read.
  const AddressBarReading reading = read_when_ready(browser);
  EXPECT_EQ(reading.status, Outcome::value) << reading.text;
  EXPECT_NE(site_from_address(reading.text), "decoy.example") << reading.text;
  EXPECT_EQ(site_from_address(reading.text), "127.0.0.1") << reading.text;
  call_on_gtk_thread([window] { gtk_widget_destroy(window); });
}

TEST_F(ChromiumAddressBar, AProcessWithoutAnAccessibleTreeIsAFailure) {
  // The session bus daemon publishes no accessible application.
  const FrontWindow front{"chromium", "Some page", desktop->bus->pid()};
  const AddressBarReading reading = desktop->bar->read_address_bar(front);
  EXPECT_EQ(reading.status, Outcome::failed);
  EXPECT_NE(reading.text.find("publishes no accessibility tree"), std::string::npos) << reading.text;
}

// Where the window list names no process (wlr-foreign-toplevel on Wayland),
// the bar of the window its application marks active, named like the window
// in front, is read.
TEST_F(ChromiumAddressBar, WithoutAProcessTheActiveWindowsBarIsRead) {
  desktop->chromium = desktop->open_pages({"unnamed-process"});
  FrontWindow front = front_page("chromium", "unnamed-process");
  ASSERT_EQ(front.app, "chromium") << front.title;
  front.pid = 0;
  const AddressBarReading reading = read_when_ready(front);
  ASSERT_EQ(reading.status, Outcome::value) << reading.text;
  EXPECT_TRUE(reading.text.ends_with("/unnamed-process")) << reading.text;
  EXPECT_EQ(site_from_address(reading.text), "127.0.0.1");

  // The window list names another window in front (one that publishes no
  // tree): the browser's active window is not taken for it.
  front.title = "Another window";
  const AddressBarReading other = desktop->bar->read_address_bar(front);
  EXPECT_EQ(other.status, Outcome::failed) << other.text;
}

// Firefox exposes its address bar as an editable combo box named "Search or
// enter address", and builds its tree when the session turns accessibility
// on, even after it started.
TEST_F(FirefoxAddressBar, StartedBeforeAccessibilityIsOnItsPagesHostIsTheSite) {
  desktop->firefox = desktop->open_firefox("firefox-page");
  const FrontWindow front = front_page("firefox-esr", "firefox-page");
  ASSERT_EQ(front.app, "firefox-esr") << front.title;
  if (!desktop->wayland) {
    ASSERT_FALSE(session_says_accessibility_enabled()) << "accessibility was on before the agent";
  }
  desktop->switch_accessibility_on();
  ASSERT_EQ(read_when_ready(front).status, Outcome::value);
  SiteLookup lookup(*desktop->bar, std::make_shared<testing::FakeClock>(), desktop->log.writer());
  EXPECT_EQ(lookup.front_site(front), "127.0.0.1");
}

TEST_F(FirefoxAddressBar, WithoutAProcessTheActiveWindowsBarIsRead) {
  desktop->switch_accessibility_on();
  desktop->firefox = desktop->open_firefox("unnamed-process");
  FrontWindow front = front_page("firefox-esr", "unnamed-process");
  ASSERT_EQ(front.app, "firefox-esr") << front.title;
  front.pid = 0;
  const AddressBarReading reading = read_when_ready(front);
  ASSERT_EQ(reading.status, Outcome::value) << reading.text;
  EXPECT_TRUE(reading.text.ends_with("/unnamed-process")) << reading.text;
  EXPECT_EQ(site_from_address(reading.text), "127.0.0.1");
}

// The window in front where the window system tells no client (GNOME and
// KDE on Wayland): the active frame's title, and its application's process
// named from /proc.
TEST_F(FirefoxAddressBar, TheWindowInFrontIsTheActiveFrame) {
  AtspiFrameForegroundSource foreground(desktop->log.writer());
  // Only the test's own windowless GTK publishes a tree: no answer, logged
  // once however often asked.
  for (int pass = 0; pass < 2; ++pass) {
    const FrontWindow none = foreground.front_context();
    EXPECT_EQ(none.app, "");
    EXPECT_EQ(none.title, "");
  }
  EXPECT_EQ(desktop->log.count_containing("front window lookup failed: "), 1);

  desktop->firefox = desktop->open_firefox("frame-page");
  FrontWindow front;
  wait_until([&] {
    front = foreground.front_context();
    return front.title.starts_with("frame-page");
  }, 60s);
  EXPECT_TRUE(front.title.starts_with("frame-page")) << front.title;
  EXPECT_TRUE(front.title.ends_with("Mozilla Firefox")) << front.title;
  EXPECT_EQ(front.app, "firefox-esr");
  EXPECT_EQ(front.pid, desktop->firefox->pid());
}

// Every lookup reaches the tree through this hand-over, so a browser that
// stops answering on the GTK thread costs the scan one wait, and lookups do
// not pile up behind it.
class GtkThreadErrandTest : public BrowserTest {};

TEST_F(GtkThreadErrandTest, AHungPieceCostsOneWaitAndTheNextIsRefusedUntilItEnds) {
  using Errand = GtkThreadErrand::Outcome;
  GtkThreadErrand errand;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  EXPECT_EQ(errand.run([released] { released.wait(); }, 100ms), Errand::timed_out);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(errand.run([ran] { *ran = true; }, 100ms), Errand::busy);
  EXPECT_FALSE(*ran);

  release.set_value();
  Errand next = Errand::busy;
  wait_until([&] {
    next = errand.run([ran] { *ran = true; }, 1000ms);
    return next != Errand::busy;
  }, 10s);
  EXPECT_EQ(next, Errand::done);
  EXPECT_TRUE(*ran);
}

TEST(GtkThreadErrandWithoutLoop, NothingRunsAndTheCallerIsToldAtOnce) {
  GtkThreadErrand errand;
  bool ran = false;
  EXPECT_EQ(errand.run([&ran] { ran = true; }, 1000ms), GtkThreadErrand::Outcome::no_loop);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orbitkeeper
