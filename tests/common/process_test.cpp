// The child-process runner: output and exit codes, programs that cannot be
// started, the time-out that ends a child and everything it started, and
// signals arriving while it waits.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/platform.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

using Seconds = std::chrono::duration<double>;

// run_process on a thread of its own, given `bound` to come back: nullopt
// when it did not, so a runner that hangs fails the test instead of stalling it.
std::optional<ProcessResult> run_bounded(const std::vector<std::string>& argv, double timeout,
                                         double bound) {
  auto done = std::make_shared<std::promise<ProcessResult>>();
  std::future<ProcessResult> result = done->get_future();
  std::thread([done, argv, timeout] { done->set_value(run_process(argv, timeout)); }).detach();
  if (result.wait_for(Seconds(bound)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

// Whether the process is gone or a zombie waiting for its parent.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  if (!(stat >> skip >> skip >> state)) return true;
  return state == "Z" || state == "X";
}

TEST(RunProcess, OutputAndExitCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool ran;
    int exit_code;
    std::string output;
  } cases[] = {
      {"output and exit code", {"sh", "-c", "echo hello; exit 3"}, true, 3, "hello\n"},
      {"arguments are never shell words", {"printf", "%s|", "a b", "$HOME", ";echo no"}, true, 0,
       "a b|$HOME|;echo no|"},
      {"more output than a pipe holds", {"sh", "-c", "head -c 200000 /dev/zero | tr '\\0' x"}, true,
       0, std::string(200000, 'x')},
      {"errors are not output", {"sh", "-c", "echo out; echo err >&2"}, true, 0, "out\n"},
      {"no program", {}, false, -1, ""},
      {"missing program on PATH", {"orbitkeeper-no-such-tool"}, false, -1, ""},
      {"missing program by path", {"/nonexistent/tool"}, false, -1, ""},
  };
  for (const auto& c : cases) {
    const ProcessResult result = run_process(c.argv, 10);
    EXPECT_EQ(result.ran, c.ran) << c.name;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
  }
}

class RunProcessTimeOut : public testing::TempStateTest {};

TEST_F(RunProcessTimeOut, EndsTheChildAndWhatItStarted) {
  const std::string pid_file = (root_ / "started.pid").string();
  struct Case {
    const char* name;
    std::string script;
  } cases[] = {
      {"silent child", "sleep 30"},
      {"child that closed its output", "exec >&-; sleep 30"},
      {"child with a child of its own", "sleep 30 & echo $! > '" + pid_file + "'; echo partial; wait"},
  };
  constexpr double TIMEOUT = 0.5;
  for (const auto& c : cases) {
    std::remove(pid_file.c_str());
    const auto started = std::chrono::steady_clock::now();
    const std::optional<ProcessResult> result = run_bounded({"sh", "-c", c.script}, TIMEOUT, 20);
    ASSERT_TRUE(result) << c.name << ": still waiting long after the time-out";
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - started).count(), TIMEOUT) << c.name;
    EXPECT_FALSE(result->ran) << c.name;
    EXPECT_EQ(result->output, "") << c.name;
    std::ifstream grandchild(pid_file);
    pid_t pid = 0;
    if (grandchild >> pid) {
      for (int i = 0; i < 100 && !ended(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(ended(pid)) << c.name << ": what the child started outlived the time-out";
    }
  }
}

TEST_F(RunProcessTimeOut, ChildThatEndsLeavingAHelperBehindIsNotWaitedFor) {
  // A tool that starts something long-lived (xdg-open starting a browser)
  // and ends: its answer counts even though the helper keeps the output open.
  const std::string pid_file = (root_ / "helper.pid").string();
  const std::optional<ProcessResult> result = run_bounded(
      {"sh", "-c", "sleep 30 & echo $! > '" + pid_file + "'; echo started"}, 20, 60);
  std::ifstream helper(pid_file);
  pid_t pid = 0;
  if (helper >> pid) ::kill(pid, SIGKILL);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ran);
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_EQ(result->output, "started\n");
}

std::atomic<int> g_interruptions{0};
void count_interruption(int) { ++g_interruptions; }

TEST(RunProcess, SignalsWhileWaitingChangeNothing) {
  // A handler installed without SA_RESTART makes every blocking call of the
  // waiting thread return early with EINTR.
  struct sigaction action {};
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  std::atomic<bool> finished{false};
  ProcessResult result;
  std::thread runner([&] {
    result = run_process({"sh", "-c", "sleep 0.4; echo done; sleep 0.2; exit 4"}, 10);
    finished = true;
  });
  const pthread_t target = runner.native_handle();
  while (!finished) {
    pthread_kill(target, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  runner.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(g_interruptions.load(), 10);
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.output, "done\n");
}

}  // namespace
}  // namespace orbitkeeper
