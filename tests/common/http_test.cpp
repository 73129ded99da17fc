// The HTTP layer's time-out bound against services that take the connection
// and then never finish answering, and one that refuses it.

#include "common/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

using Seconds = std::chrono::duration<double>;

// A loopback port whose listener takes connections and sends `prefix` on
// each (nothing when empty), then keeps them open without another byte.
class StalledService {
 public:
  explicit StalledService(std::string prefix, bool accept_connections = true)
      : prefix_(std::move(prefix)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Without accept the kernel still completes the handshake from its
    // backlog: the client is connected and waits for an answer.
    if (accept_connections) {
      acceptor_ = std::thread([this] {
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        ::send(connection, prefix_.data(), prefix_.size(), MSG_NOSIGNAL);
        held_ = connection;
      });
    }
  }
  ~StalledService() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (acceptor_.joinable()) acceptor_.join();
    if (held_ >= 0) ::close(held_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/health"; }

 private:
  std::string prefix_;
  int listener_ = -1;
  int held_ = -1;
  int port_ = 0;
  std::thread acceptor_;
};

// The request on a thread of its own, given `bound` seconds: nullopt when it
// did not come back, so a request without a working time-out fails the test.
std::optional<HttpResponse> request_bounded(const HttpRequest& request, double bound) {
  auto done = std::make_shared<std::promise<HttpResponse>>();
  std::future<HttpResponse> response = done->get_future();
  std::thread([done, request] { done->set_value(http_request(request)); }).detach();
  if (response.wait_for(Seconds(bound)) != std::future_status::ready) return std::nullopt;
  return response.get();
}

TEST(HttpTimeOut, AServiceThatNeverFinishesAnsweringIsLeftAtTheTimeOut) {
  struct Case {
    const char* name;
    std::string prefix;
    bool accept;
  } cases[] = {
      {"connection taken, never accepted", "", false},
      {"accepted, no answer", "", true},
      {"headers sent, body never finished", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"ok\":", true},
  };
  constexpr double TIMEOUT = 0.5;
  for (const auto& c : cases) {
    StalledService service(c.prefix, c.accept);
    HttpRequest request;
    request.url = service.url();
    request.timeout_seconds = TIMEOUT;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<HttpResponse> response = request_bounded(request, 30);
    ASSERT_TRUE(response) << c.name << ": the request outlived its time-out";
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - started).count(), TIMEOUT * 0.9) << c.name;
    EXPECT_FALSE(response->answered()) << c.name;
    EXPECT_EQ(response->status, 0) << c.name;
    EXPECT_EQ(response->body, "") << c.name << ": a partial body is no answer";
  }
}

TEST(HttpTimeOut, RefusedConnectionFailsAtOnce) {
  std::string url;
  {
    StalledService closed("", false);
    url = closed.url();
  }  // the port is closed again: connections are refused
  HttpRequest request;
  request.url = url;
  request.timeout_seconds = 30;
  const std::optional<HttpResponse> response = request_bounded(request, 20);
  ASSERT_TRUE(response) << "a refused connection waited for the time-out";
  EXPECT_FALSE(response->answered());
  EXPECT_EQ(response->status, 0);
}

}  // namespace
}  // namespace orbitkeeper
