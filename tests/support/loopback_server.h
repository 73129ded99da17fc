#pragma once
// An HTTP server on a free loopback port, run on its own thread for one test.
// Tests register handlers on `server` before calling start().

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace orbitkeeper::testing {

class LoopbackServer {
 public:
  ~LoopbackServer() { stop(); }

  /// Binds a free port and serves until stop(); returns the base address.
  std::string start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return base_url();
  }
  void stop() {
    if (thread_.joinable()) {
      server.stop();
      thread_.join();
    }
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace orbitkeeper::testing
