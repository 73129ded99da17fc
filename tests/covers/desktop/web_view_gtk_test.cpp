// The real GTK web-view host under a private X server with openbox: a cover
// page posts from its first script, runs script sent to it, is replaced when
// the window manager closes it, and is gone after dismissal.
//
// What WebKitGTK 2.50 (the 4.1 API) needed here, run as root under Xvfb:
// nothing beyond the display. The 4.1 API starts its web process without a
// sandbox unless asked to, and pages rendered without turning compositing
// off; should a machine show blank covers, WEBKIT_DISABLE_COMPOSITING_MODE=1
// and LIBGL_ALWAYS_SOFTWARE=1 are the settings to try. NO_AT_BRIDGE keeps GTK
// from looking for an accessibility bus that a bare test session lacks. A
// screenshot is left in /tmp/cover.png.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "agent/covers/shield.h"
#include "common/json.h"
#include "common/platform.h"
#include "tests/sensing/desktop/xvfb_display.h"
#include "tests/support/log_capture.h"

extern char** environ;

namespace orbitkeeper {
namespace {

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
  /// Waits until count messages have arrived (at most 30 s) and returns them all.
  std::vector<std::string> wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  const std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;
  bool on_gtk_thread_ = false;
};

std::string run_tool(const std::vector<std::string>& argv) {
  const ProcessResult result = run_process(argv, 10);
  return result.ran && result.exit_code == 0 ? result.output : "";
}

// X window ids whose name matches the pattern exactly, polled until there
// are count of them (at most 20 s).
std::vector<std::string> windows_named(const std::string& pattern, size_t count) {
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    ids.clear();
    const std::string out = run_tool({"xdotool", "search", "--name", "^" + pattern + "$"});
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (end > at) ids.push_back(out.substr(at, end - at));
    }
    if (ids.size() == count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ids;
}

int xwininfo_field(const std::string& info, const std::string& field) {
  std::smatch match;
  if (!std::regex_search(info, match, std::regex(field + ":\\s*(-?\\d+)"))) return -1;
  return std::stoi(match[1]);
}

class OpenboxSession {
 public:
  OpenboxSession() {
    // Generous: other builds may be loading the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The server's socket appears before it answers; openbox gives up on a
    // display that does not answer yet.
    while (run_process({"xprop", "-root"}, 5).exit_code != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const char* argv[] = {"openbox", nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    // Managing once it has published its check window on the root.
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      if (run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos) {
        running_ = true;
        return;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;  // it gave up
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~OpenboxSession() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return running_; }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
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

  const std::string xvfb_binary = testing::XvfbDisplay::find_binary();
  if (xvfb_binary.empty()) GTEST_SKIP() << "Xvfb is not installed";
  testing::XvfbDisplay xvfb(xvfb_binary, "1280x800x24");
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb.name().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  OpenboxSession openbox;
  ASSERT_TRUE(openbox.running()) << "openbox did not start";

  // Made here, on the main thread, and before the host: the host's delivery
  // thread can still hand over a late message (the replacement page's second
  // post) until the host is gone, so the inbox must outlive it.
  Inbox inbox;
  failure.clear();
  std::unique_ptr<WebViewHost> host = make_web_view_host(log.writer(), failure);
  ASSERT_NE(host, nullptr) << failure;

  host->run([&] {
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

    // Script sent to the page runs there and can post back.
    shield.evaluate_js(
        "document.getElementById('line').textContent = 'Back in 30 seconds';"
        "window.webkit.messageHandlers.orbitkeeper.postMessage("
        "'line: ' + document.getElementById('line').textContent);");
    EXPECT_EQ(inbox.wait_for(3).back(), "line: Back in 30 seconds");

    // Nothing navigates a cover away from its page.
    shield.evaluate_js("location.href = 'https://example.invalid/';");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shield.evaluate_js(
        "window.webkit.messageHandlers.orbitkeeper.postMessage('at ' + location.href + ' ' + "
        "document.getElementById('line').textContent);");
    EXPECT_EQ(inbox.wait_for(4).back(), "at about:blank Back in 30 seconds");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the new text paint
    std::filesystem::remove("/tmp/cover.png");
    const ProcessResult shot = run_process({"import", "-window", "root", "/tmp/cover.png"}, 20);
    EXPECT_TRUE(shot.ran && shot.exit_code == 0 && std::filesystem::exists("/tmp/cover.png"));

    // The window manager closes the cover (Alt+F4): a replacement comes up.
    run_tool({"xdotool", "windowactivate", "--sync", cover[0]});
    run_tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    EXPECT_EQ(windows_named("kp_cover_1_1", 0).size(), 0u);
    EXPECT_EQ(windows_named("kp_cover_1_2", 1).size(), 1u);
    EXPECT_TRUE(shield.visible());
    EXPECT_EQ(shield.windows().size(), 1u);
    // The replacement shows the page afresh, whose first script posts again.
    const std::vector<std::string> messages = inbox.wait_for(5);
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ(messages[4], "first script ran");

    EXPECT_FALSE(inbox.any_on_gtk_thread());

    shield.dismiss();
    EXPECT_TRUE(shield.windows().empty());
    EXPECT_EQ(windows_named("kp_cover_.*", 0).size(), 0u);
  });
  EXPECT_EQ(log.count_containing("cover window failed"), 0) << ::testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace orbitkeeper
