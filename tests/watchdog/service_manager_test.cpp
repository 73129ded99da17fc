// The watchdog's word to systemd: one datagram per call, holding the state
// line, to the socket NOTIFY_SOCKET names (a path, or an abstract name
// written with a leading "@"), as systemd's Type=notify and WatchdogSec read it.

#include "watchdog/service_manager.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orbitkeeper {
namespace {

/// A datagram socket bound where a service manager would listen.
class NotifyListener {
 public:
  explicit NotifyListener(const std::string& name) : name_(name) {
    handle_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    bound_ = ::bind(handle_, reinterpret_cast<sockaddr*>(&address),
                    static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    // A datagram that never comes fails the test instead of hanging it.
    timeval wait{2, 0};
    ::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~NotifyListener() {
    ::close(handle_);
    if (name_[0] == '/') ::unlink(name_.c_str());
  }
  bool bound() const { return bound_; }
  /// The next datagram's text, or empty when none came.
  std::string next() {
    char buffer[256];
    const ssize_t got = ::recv(handle_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
  }

 private:
  std::string name_;
  int handle_ = -1;
  bool bound_ = false;
};

TEST(ServiceManagerNotify, EachCallSendsItsStateToTheNamedSocket) {
  const std::string unique = std::to_string(::getpid());
  for (const std::string& name : {"/tmp/orbitkeeper-notify-" + unique, "@orbitkeeper-notify-" + unique}) {
    NotifyListener listener(name);
    ASSERT_TRUE(listener.bound()) << name;
    ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
    tell_service_manager_ready();
    EXPECT_EQ(listener.next(), "READY=1") << name;
    tell_service_manager_alive();
    EXPECT_EQ(listener.next(), "WATCHDOG=1") << name;
  }
  ::unsetenv("NOTIFY_SOCKET");
}

}  // namespace
}  // namespace orbitkeeper
