#pragma once
// The development service as a library: tests start it in-process on a free
// port, the program on its configured one. It binds to 127.0.0.1 only.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devserver/service.h"

namespace httplib {
class Server;
}

namespace orbitkeeper::devserver {

class DevServer {
 public:
  /// Opens the database and applies the seed. Throws std::runtime_error on failure.
  explicit DevServer(const Options& options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  /// Binds 127.0.0.1 (port 0: any free port) and serves on a background thread.
  /// Returns the bound port; throws std::runtime_error when the port cannot be bound.
  int start();
  void stop();

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::vector<std::string>& seeded_accounts() const { return seeded_; }
  Service& service() { return *service_; }

 private:
  void bind();

  std::unique_ptr<Service> service_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::vector<std::string> seeded_;
  int port_ = 0;
};

}  // namespace orbitkeeper::devserver
