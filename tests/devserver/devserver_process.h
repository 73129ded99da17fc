#pragma once
// Runs the orbitkeeper-devserver program as a child process and reads the port
// it bound from its "Listening on http://127.0.0.1:PORT" line, the way scripts
// use it. Stopped with SIGTERM when the object goes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orbitkeeper::devserver::testing {

class DevServerProcess {
 public:
  explicit DevServerProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(ORBITKEEPER_DEVSERVER_PROGRAM)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    // The port line is the last the program prints before it serves; a program
    // that ends first closes the pipe, and the loop ends with no port.
    char line[512];
    while (stdout_ && std::fgets(line, sizeof line, stdout_)) {
      output_ += line;
      const std::string prefix = "Listening on http://127.0.0.1:";
      std::string text = line;
      if (text.rfind(prefix, 0) == 0) {
        port_ = std::stoi(text.substr(prefix.size()));
        break;
      }
    }
  }
  ~DevServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (stdout_) std::fclose(stdout_);
  }
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
  int port_ = 0;
  std::string output_;
};

}  // namespace orbitkeeper::devserver::testing
