// The real GTK web-view host under a private X server with openbox: a cover
// page posts from its first script, runs script sent to it, is replaced when
// the window manager closes it, and is gone after dismissal; the engine's
// processes start with the first window, serve every window from one page
// process, and end a while after the last window.
//
// What WebKitGTK 2.50 (the 4.1 API) needed here, run as root under Xvfb:
// nothing beyond the display. The 4.1 API starts its web process without a
// sandbox unless asked to, and the host paints pages without the GPU path. NO_AT_BRIDGE keeps GTK
// from looking for an accessibility bus that a bare test session lacks.
// Screenshots are left in /tmp/cover.png (the test page), /tmp/cover_bare.png
// (the page without a background of its own) and /tmp/cover_block.png (the
// block cover with the network stalled).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "agent/covers/pages/overlay_page.h"
#include "agent/covers/shield.h"
#include "common/paths.h"
#include "os/linux/web_view_gtk.h"
#include "common/json.h"
#include "common/platform.h"
#include "tests/support/image_colours.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x_tools.h"

namespace orbitkeeper {
namespace {

using testing::Colours;
using testing::colours_of;
using testing::run_tool;
using testing::windows_named;
using testing::xwininfo_field;

// The strings pages post, in arrival order, with a wait for the next ones.
class Inbox {
 public:
  MessageHandler handler() {
    return [this](const std::string& message) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
      if (std::this_thread::get_id() == main_thread_) on_gtk_thread_ = true;
      arrived_.notify_all();
    };
  }
  /// Whether any message was handed over on the main thread, GTK's own,
  /// where a handler that waits on a cover's lock could deadlock.
  bool any_on_gtk_thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_gtk_thread_;
  }
  /// Waits until count messages have arrived (at most the patience) and
  /// returns them all.
  std::vector<std::string> wait_for(size_t count,
                                    std::chrono::milliseconds patience = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, patience, [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  const std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;
  bool on_gtk_thread_ = false;
};

Colours screenshot(const std::string& png, const std::string& colour) {
  std::filesystem::remove(png);
  const ProcessResult shot = run_process({"import", "-window", "root", png}, 20);
  EXPECT_TRUE(shot.ran && shot.exit_code == 0 && std::filesystem::exists(png)) << png;
  return colours_of(png, colour);
}

// The message at that place, or "" when fewer arrived.
std::string nth(const std::vector<std::string>& messages, size_t index) {
  return index < messages.size() ? messages[index] : "";
}

// The value of a script expression (a promise's once settled) in the
// shield's page, as text, or "" when no page answers within 30 s. Asked again
// every 250 ms: a snippet sent before the page has loaded goes with the blank
// document it ran in.
std::string ask(const Shield& shield, Inbox& inbox, const std::string& expression) {
  const size_t seen = inbox.wait_for(0, std::chrono::milliseconds(0)).size();
  for (int i = 0; i < 120; ++i) {
    shield.evaluate_js("Promise.resolve(" + expression +
                       ").then((v) => window.webkit.messageHandlers.orbitkeeper.postMessage(String(v)));");
    const std::vector<std::string> messages = inbox.wait_for(seen + 1, std::chrono::milliseconds(250));
    if (messages.size() > seen) return messages[seen];
  }
  return "";
}

// The engine's processes started by this test: its page processes
// ("WebKitWebProces", as the kernel shortens the name) or its network process
// ("WebKitNetworkPr").
std::vector<pid_t> engine_processes(const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm;
    long ppid = 0;
    std::string state;
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (ppid == getpid() && comm == "(" + name + ")") found.push_back(std::stoi(pid));
  }
  return found;
}

// Ends the page processes of this test's web views, as a crash would.
int kill_page_processes() {
  int killed = 0;
  for (pid_t pid : engine_processes("WebKitWebProces")) killed += kill(pid, SIGKILL) == 0;
  return killed;
}

// Waits up to the patience for the number of the engine's processes of that
// name to become count, and answers the number last seen.
size_t wait_for_engine_processes(const std::string& name, size_t count, std::chrono::seconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  size_t seen = engine_processes(name).size();
  while (seen != count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = engine_processes(name).size();
  }
  return seen;
}

// A loopback port that takes connections and never answers: set as the web
// views' proxy, every request that would leave the machine hangs.
class StalledNetwork {
 public:
  StalledNetwork() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    proxy_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~StalledNetwork() {
    if (fd_ >= 0) close(fd_);
  }
  /// "" when the port could not be opened.
  const std::string& proxy() const { return proxy_; }

 private:
  int fd_ = -1;
  std::string proxy_;
};

const char* PAGE = R"(<!doctype html>
<html><head><title>t</title>
<style>body{margin:0;background:#1d2b53;color:#fff;font:48px sans-serif;display:flex;
align-items:center;justify-content:center;height:100vh}</style></head>
<body><h1 id="line">Time for a break</h1>
<script>
window.webkit.messageHandlers.orbitkeeper.postMessage("first script ran");
window.webkit.messageHandlers.orbitkeeper.postMessage({type: "checkinAsk", surface: "cover"});
</script></body></html>)";

TEST(GtkWebViewHost, CoverWindowsUnderOpenbox) {
  // Without a display there is no host, and the failure says why.
  unsetenv("DISPLAY");
  std::string failure;
  testing::LogCapture log;
  EXPECT_EQ(make_web_view_host(log.writer(), failure), nullptr);
  EXPECT_NE(failure.find("DISPLAY is not set"), std::string::npos) << failure;

  testing::VirtualDisplay xvfb(testing::VirtualDisplay::Server::xvfb, {{1280, 800}},
                               testing::VirtualDisplay::WindowManager::openbox);
  if (xvfb.unavailable()) GTEST_SKIP() << xvfb.failure();
  ASSERT_FALSE(xvfb.name().empty()) << xvfb.failure();
  setenv("DISPLAY", xvfb.name().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);

  // Made here, on the main thread, and before the host: the host's delivery
  // thread can still hand over a late message (the replacement page's second
  // post) until the host is gone, so the inbox must outlive it.
  Inbox inbox;
  failure.clear();
  std::unique_ptr<WebViewHost> host = make_web_view_host(log.writer(), failure);
  ASSERT_NE(host, nullptr) << failure;
  // The same host with a short linger, so the engine's going is seen here.
  host = std::make_unique<GtkWebViewHost>(log.writer(), resource_path("fonts"), 2.0);
  // The engine's network process takes the system's proxy, which GLib reads
  // from the environment: everything the pages would fetch off the machine
  // goes to a proxy that never answers.
  StalledNetwork stalled;
  ASSERT_FALSE(stalled.proxy().empty());
  setenv("http_proxy", stalled.proxy().c_str(), 1);
  setenv("https_proxy", stalled.proxy().c_str(), 1);
  unsetenv("no_proxy");

  host->run([&] {
    // The engine starts with the first window, not with the host.
    EXPECT_EQ(engine_processes("WebKitNetworkPr").size() + engine_processes("WebKitWebProces").size(), 0u);

    const std::optional<std::vector<DisplayInfo>> displays = host->displays();
    ASSERT_TRUE(displays.has_value());
    ASSERT_EQ(displays->size(), 1u);
    EXPECT_EQ((*displays)[0].width, 1280);
    EXPECT_EQ((*displays)[0].height, 800);
    EXPECT_EQ((*displays)[0].scale, 1.0);

    // The entry's hidden window exists but is not mapped.
    const std::vector<std::string> hidden = windows_named("Orbitkeeper", 1);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_NE(run_tool({"xwininfo", "-id", hidden[0]}).find("IsUnMapped"), std::string::npos);

    Shield shield(log.writer(), host.get());
    ASSERT_TRUE(shield.present(std::string(PAGE), inbox.handler()));
    // Both posts of the page's first script arrive, in order; the object as
    // its JSON text (WebKit's own encoding, which may order the keys its way).
    const std::vector<std::string> first = inbox.wait_for(2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "first script ran");
    EXPECT_EQ(nlohmann::json::parse(first[1]), nlohmann::json({{"type", "checkinAsk"}, {"surface", "cover"}}))
        << first[1];

    const std::vector<std::string> cover = windows_named("kp_cover_1_1", 1);
    ASSERT_EQ(cover.size(), 1u);
    std::string info;
    for (int i = 0; i < 100; ++i) {  // until openbox has made it full screen
      info = run_tool({"xwininfo", "-id", cover[0]});
      if (xwininfo_field(info, "Width") == 1280 && xwininfo_field(info, "Height") == 800) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(xwininfo_field(info, "Absolute upper-left X"), 0) << info;
    EXPECT_EQ(xwininfo_field(info, "Absolute upper-left Y"), 0) << info;
    EXPECT_EQ(xwininfo_field(info, "Width"), 1280) << info;
    EXPECT_EQ(xwininfo_field(info, "Height"), 800) << info;
    const std::string state = run_tool({"xprop", "-id", cover[0], "_NET_WM_STATE"});
    for (const char* flag : {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE",
                             "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
      EXPECT_NE(state.find(flag), std::string::npos) << flag << " missing: " << state;
    }
    // On every workspace, and still shown after a switch to another one.
    EXPECT_NE(run_tool({"xprop", "-id", cover[0], "_NET_WM_DESKTOP"}).find("= 4294967295"), std::string::npos);
    run_tool({"xdotool", "set_desktop", "1"});
    std::string desktop;
    for (int i = 0; i < 50; ++i) {  // the window manager switches when it gets to the request
      desktop = run_tool({"xdotool", "get_desktop"});
      if (desktop == "1\n") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(desktop, "1\n");
    EXPECT_NE(run_tool({"xwininfo", "-id", cover[0]}).find("IsViewable"), std::string::npos);
    run_tool({"xdotool", "set_desktop", "0"});

    // Script sent to the page runs there and can post back.
    shield.evaluate_js(
        "document.getElementById('line').textContent = 'Back in 30 seconds';"
        "window.webkit.messageHandlers.orbitkeeper.postMessage("
        "'line: ' + document.getElementById('line').textContent);");
    EXPECT_EQ(inbox.wait_for(3).back(), "line: Back in 30 seconds");

    // A second window while the first is up shares its page process.
    EXPECT_EQ(engine_processes("WebKitWebProces").size(), 1u);
    const WindowResult second = host->create_cover_window({"kp_second", "<p>second</p>", std::nullopt, {}, {}});
    ASSERT_NE(second.window, 0u) << second.failure;
    EXPECT_EQ(windows_named("kp_second", 1).size(), 1u);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(engine_processes("WebKitWebProces").size(), 1u);
    host->close_window(second.window);

    // Nothing navigates a cover away from its page.
    shield.evaluate_js("location.href = 'https://example.invalid/';");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shield.evaluate_js(
        "window.webkit.messageHandlers.orbitkeeper.postMessage('at ' + location.href + ' ' + "
        "document.getElementById('line').textContent);");
    EXPECT_EQ(inbox.wait_for(4).back(), "at about:blank Back in 30 seconds");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the new text paint
    // The page is drawn: mostly its background, with its text on it.
    const Colours page = screenshot("/tmp/cover.png", "#1D2B53");
    EXPECT_GT(page.share, 0.5);
    EXPECT_GT(page.distinct, 2);
    // Where the page paints no background the window's own colour shows,
    // black, as it does before the page's first frame: never white.
    shield.evaluate_js(
        "document.documentElement.style.background = document.body.style.background = 'transparent';"
        "window.webkit.messageHandlers.orbitkeeper.postMessage('bare');");
    EXPECT_EQ(inbox.wait_for(5).back(), "bare");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(screenshot("/tmp/cover_bare.png", "#000000").share, 0.5);

    // The page's process dies: the same window loads the page again, after a
    // second, and after two when it dies again at once.
    ASSERT_GE(kill_page_processes(), 1);
    EXPECT_EQ(nth(inbox.wait_for(7), 5), "first script ran");
    const auto second_crash = std::chrono::steady_clock::now();
    ASSERT_GE(kill_page_processes(), 1);
    EXPECT_EQ(nth(inbox.wait_for(9), 7), "first script ran");
    EXPECT_GE(std::chrono::steady_clock::now() - second_crash, std::chrono::seconds(2));
    EXPECT_EQ(log.count_containing("cover: page process ended; reloading its page in 1 s"), 1);
    EXPECT_EQ(log.count_containing("cover: page process ended; reloading its page in 2 s"), 1);
    EXPECT_EQ(windows_named("kp_cover_1_1", 1), cover);

    // The window manager closes the cover (Alt+F4): a replacement comes up.
    run_tool({"xdotool", "windowactivate", "--sync", cover[0]});
    run_tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    EXPECT_EQ(windows_named("kp_cover_1_1", 0).size(), 0u);
    EXPECT_EQ(windows_named("kp_cover_1_2", 1).size(), 1u);
    EXPECT_TRUE(shield.visible());
    EXPECT_EQ(shield.windows().size(), 1u);
    // The replacement shows the page afresh, whose first script posts again.
    const std::vector<std::string> messages = inbox.wait_for(11);
    ASSERT_GE(messages.size(), 11u);
    EXPECT_EQ(messages[9], "first script ran");

    EXPECT_FALSE(inbox.any_on_gtk_thread());

    shield.dismiss();
    EXPECT_TRUE(shield.windows().empty());
    EXPECT_EQ(windows_named("kp_cover_.*", 0).size(), 0u);

    // The block cover with the network stalled: it counts down from 5 and
    // draws in the program's own faces.
    Inbox block_inbox;
    Shield block(log.writer(), host.get());
    ASSERT_TRUE(block.present(overlay_html("5", {}), block_inbox.handler()));
    EXPECT_EQ(ask(block, block_inbox,
                  "document.fonts.ready.then(() => document.fonts.check('700 40px \"Playfair Display\"') + ' ' + "
                  "document.fonts.check('400 20px Inter'))"),
              "true true");
    std::string count;
    for (int i = 0; i < 40 && count != "2"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      count = ask(block, block_inbox, "document.getElementById('c').textContent");
    }
    EXPECT_EQ(count, "2");
    const Colours cover_colours = screenshot("/tmp/cover_block.png", "#000000");
    EXPECT_GT(cover_colours.share, 0.3);
    EXPECT_GT(cover_colours.distinct, 100);  // stars, glow and text
    block.dismiss();

    // With the last window gone the engine lingers for its set time, then
    // its processes end.
    EXPECT_EQ(engine_processes("WebKitNetworkPr").size(), 1u);
    EXPECT_EQ(wait_for_engine_processes("WebKitNetworkPr", 0, std::chrono::seconds(15)), 0u);
    EXPECT_EQ(wait_for_engine_processes("WebKitWebProces", 0, std::chrono::seconds(5)), 0u);
  });
  EXPECT_EQ(log.count_containing("cover window failed"), 0) << ::testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace orbitkeeper
