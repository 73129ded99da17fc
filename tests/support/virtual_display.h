#pragma once
// A private X server for one desktop test, stopped when the object goes.
// tests/support/virtual_display.sh does the starting, for the C++ and the
// shell tests alike: Xvfb for one screen, Xorg's dummy driver for several
// monitors, -noreset always, a display number the server picks itself, and
// openbox when asked for, reported only once it manages the screen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace orbitkeeper::testing {

/// The named program on PATH, or "" when it is not there.
inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

struct MonitorSize {
  int width;
  int height;
  int depth = 24;  // bits per pixel; Xvfb only (the dummy driver's is fixed)
};

class VirtualDisplay {
 public:
  enum class Server {
    xvfb,        // one screen, one RandR monitor; takes exactly one size
    xorg_dummy,  // one connected output per size, left to right from (0,0)
  };
  enum class WindowManager { none, openbox };
  /// Xvfb only: whether the server offers MIT-SHM (a remote display does not).
  enum class SharedMemory { offered, withheld };

  /// Starts the server and waits until it is ready (at most two minutes);
  /// name() is empty when that failed, and failure() says why.
  VirtualDisplay(Server server, const std::vector<MonitorSize>& monitors,
                 WindowManager window_manager = WindowManager::none,
                 SharedMemory shared_memory = SharedMemory::offered) {
    std::vector<std::string> args = {"bash", ORBITKEEPER_VIRTUAL_DISPLAY_SCRIPT};
    if (window_manager == WindowManager::openbox) args.push_back("--openbox");
    if (shared_memory == SharedMemory::withheld) args.push_back("--no-shm");
    args.push_back(server == Server::xvfb ? "xvfb" : "monitors");
    for (const MonitorSize& size : monitors) {
      std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height);
      if (server == Server::xvfb) geometry += "x" + std::to_string(size.depth);
      args.push_back(geometry);
    }
    start(args);
  }

  /// Closing the script's input makes it stop openbox and the server.
  ~VirtualDisplay() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  /// The display name (":N"), or "" when the display is not there.
  const std::string& name() const { return name_; }
  /// This machine cannot give such a display (a program or driver is
  /// missing, or Xorg may not run here): the test skips.
  bool unavailable() const { return unavailable_; }
  /// What went wrong, with the end of the server's log.
  const std::string& failure() const { return failure_; }

 private:
  void start(const std::vector<std::string>& args) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const bool spawned = posix_spawnp(&pid_, "bash", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (!spawned) {
      pid_ = 0;
      failure_ = "bash could not be started";
      return;
    }
    read_name();
  }

  // The script's first line of the form ":N" is the ready display; any other
  // text is its diagnostics. Without a name the script has ended (or is
  // stopped here), and its exit status tells a missing facility from a fault.
  void read_name() {
    const std::regex display_name(":[0-9]+");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::string line;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        failure_ += "the display was not ready within two minutes\n";
        kill(pid_, SIGTERM);
        break;
      }
      char c = 0;
      if (read(output_, &c, 1) != 1) break;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (std::regex_match(line, display_name)) {
        name_ = line;
        return;
      }
      failure_ += line + "\n";
      line.clear();
    }
    failure_ += line;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
      unavailable_ = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    }
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::string name_;
  std::string failure_;
  bool unavailable_ = false;
};

}  // namespace orbitkeeper::testing
