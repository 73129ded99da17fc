// systemd's notification protocol, written by hand rather than through
// libsystemd: one datagram with the state line to the socket systemd names in
// NOTIFY_SOCKET (a path, or an abstract name written with a leading "@").

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "watchdog/service_manager.h"

namespace orbitkeeper {

namespace {

void notify(const std::string& state) {
  const char* name = std::getenv("NOTIFY_SOCKET");
  if (name == nullptr || (name[0] != '/' && name[0] != '@')) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(name);
  if (length >= sizeof(address.sun_path)) return;
  std::memcpy(address.sun_path, name, length);
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
  const int handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return;
  // A lost datagram costs one missed ping; the next pass sends another.
  ::sendto(handle, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
  ::close(handle);
}

}  // namespace

void tell_service_manager_ready() { notify("READY=1"); }

void tell_service_manager_alive() { notify("WATCHDOG=1"); }

}  // namespace orbitkeeper
