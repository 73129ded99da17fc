#pragma once
// Runs the orbitkeeper-devserver program as a child process and reads the port
// it bound from its "Listening on http://127.0.0.1:PORT" line, the way scripts
// use it. Stopped with SIGTERM when the object goes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    out_fd_ = out[0];
    // The port line is the last the program prints before it serves. A program
    // that ends first closes the pipe; one that never prints it is given up on.
    const std::string prefix = "Listening on http://127.0.0.1:";
    char chunk[512];
    while (port_ == 0) {
      pollfd ready{out_fd_, POLLIN, 0};
      if (poll(&ready, 1, 15000) <= 0) break;
      ssize_t n = read(out_fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      output_.append(chunk, static_cast<size_t>(n));
      size_t at = output_.find("\n" + prefix);
      size_t end = at == std::string::npos ? at : output_.find('\n', at + 1);
      if (end != std::string::npos) port_ = std::stoi(output_.substr(at + 1 + prefix.size()));
    }
  }
  ~DevServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
  }
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string output_;
};

}  // namespace orbitkeeper::devserver::testing
