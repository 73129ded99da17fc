#pragma once
// A private Xvfb server for one test: started on a display number it picks
// itself, stopped when the object goes.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace orbitkeeper::testing {

class XvfbDisplay {
 public:
  /// The Xvfb binary on PATH, or "" when it is not installed.
  static std::string find_binary() { return find_on_path("Xvfb"); }

  /// The named program on PATH, or "" when it is not there.
  static std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
    return "";
  }

  /// Starts Xvfb with one screen of that size; name() is empty when it failed.
  /// Xvfb picks a free display number itself (-displayfd) and reports it once
  /// it accepts connections, so tests running side by side never collide.
  XvfbDisplay(const std::string& binary, const std::string& geometry) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string write_fd = std::to_string(fds[1]);
    const char* argv[] = {binary.c_str(), "-displayfd", write_fd.c_str(), "-screen", "0",
                          geometry.c_str(), "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const bool spawned =
        posix_spawn(&pid_, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!spawned) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    while (poll(&ready, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      stop();
      return;
    }
    name_ = ":" + number;
  }

  ~XvfbDisplay() { stop(); }

  const std::string& name() const { return name_; }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  pid_t pid_ = 0;
  std::string name_;
};

}  // namespace orbitkeeper::testing
