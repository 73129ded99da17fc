// The Linux adapters behind the covers' painting and pacing, under a private
// Xvfb: the display's GL renderer, the class a page painted on the CPU finds
// on its document element, and the CPU of the GUI thread and web processes.
// Xvfb renders GL with llvmpipe, so the GPU path here is llvmpipe behind the
// engine's accelerated path. Like every desktop test it needs a process of
// its own (CTest runs each so): GTK opens its display once per process.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/covers/web_view_host.h"
#include "common/paths.h"
#include "os/linux/cover_cpu_proc.h"
#include "os/linux/gl_renderer_egl.h"
#include "os/linux/web_view_gtk.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_display.h"

namespace orbitkeeper {
namespace {

// The first message a window's page posts, or "" after 30 s.
class FirstMessage {
 public:
  MessageHandler handler() {
    return [this](const std::string& message) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!message_) message_ = message;
      arrived_.notify_all();
    };
  }
  std::string wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return message_.has_value(); });
    return message_.value_or("");
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<std::string> message_;
};

// CPU seconds the page processes of this test (children of it) have used.
double page_process_seconds() {
  long long ticks = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.find("(WebKitWebProces)") == std::string::npos) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state, skip;
    long ppid = 0;
    long long utime = 0, stime = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;
    if (ppid == getpid() && fields >> utime >> stime) ticks += utime + stime;
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Its first script, in the head, says what the document element carries;
// then it keeps the page process busy, as a sky costlier than any would.
const char* BUSY_PAGE = R"(<!doctype html>
<html><head><script>
window.webkit.messageHandlers.orbitkeeper.postMessage('classes: ' + document.documentElement.className);
</script></head><body style="background:#000">
<script>setInterval(function () { var t = Date.now(); while (Date.now() - t < 40) {} }, 50);</script>
</body></html>)";

TEST(CoverPaintingGtk, RendererPageClassAndCpuOfTheCoversWork) {
  unsetenv("DISPLAY");
  EXPECT_EQ(gl_renderer_in_this_process(), std::nullopt) << "no display, no renderer";

  testing::VirtualDisplay xvfb(testing::VirtualDisplay::Server::xvfb, {{1280, 800}},
                               testing::VirtualDisplay::WindowManager::openbox);
  if (xvfb.unavailable()) GTEST_SKIP() << xvfb.failure();
  ASSERT_FALSE(xvfb.name().empty()) << xvfb.failure();
  setenv("DISPLAY", xvfb.name().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);

  const std::optional<std::string> renderer = gl_renderer_in_this_process();
  ASSERT_TRUE(renderer.has_value());
  EXPECT_NE(renderer->find("llvmpipe"), std::string::npos) << *renderer;

  // A host opened for the GPU path leaves GDK's GL on, which the engine's
  // accelerated path needs; the windows still paint as each request says.
  testing::LogCapture log;
  std::string failure;
  std::unique_ptr<WebViewHost> host =
      make_web_view_host(log.writer(), failure, [] { return CoverPainting::gpu; });
  ASSERT_NE(host, nullptr) << failure;
  host->run([&] {
    for (CoverPainting painting : {CoverPainting::cpu, CoverPainting::gpu}) {
      SCOPED_TRACE(painting == CoverPainting::cpu ? "cpu" : "gpu");
      FirstMessage first;
      CoverWindowRequest request;
      request.title = "kp_cover_painting";
      request.html = BUSY_PAGE;
      request.on_message = first.handler();
      request.painting = painting;
      const WindowResult window = host->create_cover_window(request);
      ASSERT_NE(window.window, 0u) << window.failure;
      EXPECT_EQ(first.wait(), painting == CoverPainting::cpu ? "classes: kp-no-backdrop" : "classes: ");
      if (painting == CoverPainting::cpu) {
        // The page process, started for this window, spins, and so does a
        // thread of this process beside the GUI thread: both count. (Measured
        // on the first window only: the second's count would lose the first's
        // process as it ends.)
        const std::optional<double> before = cover_cpu_seconds();
        const double page_before = page_process_seconds();
        std::atomic<double> side_thread = 0;
        std::thread side([&] {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
          while (std::chrono::steady_clock::now() < until) {
          }
          timespec used{};
          clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
          side_thread = used.tv_sec + used.tv_nsec / 1e9;
        });
        side.join();
        const std::optional<double> after = cover_cpu_seconds();
        const double page = page_process_seconds() - page_before;
        ASSERT_TRUE(before && after);
        EXPECT_GT(page, 0.1);
        // Clock ticks are a hundredth of a second.
        ASSERT_GT(side_thread, 0.1);
        EXPECT_GE(*after - *before, page + side_thread - 0.02);
      }
      host->close_window(window.window);
    }
  });
}

}  // namespace
}  // namespace orbitkeeper
