// The AT-SPI address bar against a real Chromium window: a private X server
// with openbox, a private session bus (which starts the accessibility bus on
// demand), the GTK main loop on its own thread as in the agent, and a page
// served from a loopback HTTP server whose host the adapter reads back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/sensing/site.h"
#include "os/linux/address_bar_atspi.h"
#include "os/linux/foreground_ewmh.h"
#include "os/linux/gtk_main_thread.h"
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

// Everything the tests share, started once: a Chromium start is slow.
struct Desktop {
  std::string skip;
  std::unique_ptr<testing::VirtualDisplay> xvfb;
  std::unique_ptr<Child> bus;
  std::thread gtk;
  testing::LogCapture log;
  std::unique_ptr<AtspiAddressBar> bar;
  testing::LoopbackServer http;
  std::filesystem::path profile;
  std::unique_ptr<Child> chromium;

  Desktop() {
    for (const char* tool : {"Xvfb", "dbus-daemon", "openbox", CHROMIUM}) {
      if (!installed(tool)) {
        skip = std::string(tool) + " is not installed";
        return;
      }
    }
    if (!std::filesystem::exists("/usr/libexec/at-spi-bus-launcher")) {
      skip = "at-spi-bus-launcher (at-spi2-core) is not installed";
      return;
    }
    xvfb = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplay::Server::xvfb,
                                                     std::vector<testing::MonitorSize>{{1280, 800}},
                                                     testing::VirtualDisplay::WindowManager::openbox);
    if (xvfb->unavailable()) {
      skip = xvfb->failure();
      return;
    }
    if (xvfb->name().empty()) return;
    setenv("DISPLAY", xvfb->name().c_str(), 1);
    bus = start_session_bus();
    if (!bus) return;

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

    bar = std::make_unique<AtspiAddressBar>(log.writer());
    http.server.Get(R"(/(.*))", [](const httplib::Request& request, httplib::Response& response) {
      const std::string name = request.matches[1];
      response.set_content("<!doctype html><title>" + name + "</title><h1>" + name + "</h1>",
                           "text/html");
    });
    http.start();
    profile = std::filesystem::temp_directory_path() /
              ("orbitkeeper-chromium-" + std::to_string(getpid()));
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
                                     "--user-data-dir=" + profile.string()};
    for (const std::string& page : pages) args.push_back(http.base_url() + "/" + page);
    return std::make_unique<Child>(args);
  }

  ~Desktop() {
    chromium.reset();
    bar.reset();
    if (gtk.joinable()) {
      quit_gtk_main_loop();
      gtk.join();
    }
    bus.reset();
    xvfb.reset();
    std::error_code ignored;
    if (!profile.empty()) std::filesystem::remove_all(profile, ignored);
  }
};

Desktop* desktop = nullptr;

class ChromiumAddressBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop = new Desktop(); }
  static void TearDownTestSuite() {
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    if (!desktop->skip.empty()) GTEST_SKIP() << desktop->skip;
    ASSERT_TRUE(desktop->xvfb && !desktop->xvfb->name().empty()) << (desktop->xvfb ? desktop->xvfb->failure() : "");
    ASSERT_TRUE(desktop->bus) << "the session bus did not start";
  }

  // Chromium's front window as the window system reports it, once its
  // title starts with the page's.
  FrontWindow front_page(const std::string& page) {
    EwmhForegroundSource foreground({});
    FrontWindow front;
    wait_until([&] {
      front = foreground.front_context();
      return front.app == "chromium" && front.title.starts_with(page);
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

TEST_F(ChromiumAddressBar, ReadsTheHostOfThePageInFront) {
  // The adapter asked the session to turn accessibility on.
  EXPECT_TRUE(wait_until(session_says_accessibility_enabled, 10s));
  desktop->chromium = desktop->open_pages({"first-page"});
  const FrontWindow front = front_page("first-page");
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
    ASSERT_TRUE(front_page("first-page").title.starts_with("first-page"));
  }
  std::vector<std::string> tabs;
  for (int i = 1; i <= 80; ++i) tabs.push_back("tab-" + std::to_string(i));
  // This second start hands the pages to the running browser and ends.
  const std::unique_ptr<Child> hand_over = desktop->open_pages(tabs);
  // Whichever of the new tabs the browser shows, its bar is the one read.
  const FrontWindow front = front_page("tab-");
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
  const FrontWindow browser = front_page("behind-decoy");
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

}  // namespace
}  // namespace orbitkeeper
