#pragma once
// A private Xvfb server for one test: started on a free display number,
// stopped when the object goes.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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
  static std::string find_binary() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "Xvfb";
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
    return "";
  }

  /// Starts Xvfb with one screen of that size; name() is empty when it failed.
  XvfbDisplay(const std::string& binary, const std::string& geometry) {
    for (int number = 90; number < 190; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      const std::string name = ":" + std::to_string(number);
      std::string screen = "0";
      const char* argv[] = {binary.c_str(), name.c_str(), "-screen", screen.c_str(),
                            geometry.c_str(), "-nolisten", "tcp", nullptr};
      if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return;
      }
      for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket)) {
          name_ = name;
          return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // lost a race for the number
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
    }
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
