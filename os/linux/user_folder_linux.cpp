// The user's folder through one directory descriptor: openat and unlinkat
// relative to it, O_NOFOLLOW against links, O_NONBLOCK against FIFOs, and
// fstat on what was opened (not on the name, which may change in between).
// The owner is kept as the user id in decimal.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/paths.h"
#include "common/platform.h"
#include "watchdog/user_folder.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

// A descriptor of the directory name below parent, taken only when it is a
// real directory (no link followed) owned by owner_uid; -1 otherwise.
int open_owned_directory(int parent, const std::string& name, uid_t owner_uid) {
  int fd = ::openat(parent, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner_uid) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

std::optional<UserFolderPlace> user_state_place(const std::string& user) {
  auto account = user_account(user);
  if (!account || account->home.empty()) return std::nullopt;
  return UserFolderPlace{account->home, state_dir_in_home()};
}

std::optional<UserFolder> UserFolder::open(const fs::path& base, const fs::path& relative,
                                           const std::string& owner) {
  auto account = user_account(owner);
  if (!account) return std::nullopt;
  const uid_t owner_uid = account->uid;
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  for (const auto& component : relative) {
    int next = open_owned_directory(fd, component.string(), owner_uid);
    ::close(fd);
    if (next < 0) return std::nullopt;
    fd = next;
  }
  return UserFolder(fd, base / relative, std::to_string(owner_uid));
}

void UserFolder::close_handle(std::intptr_t handle) { ::close(descriptor(handle)); }

std::optional<std::string> UserFolder::read(const std::string& name) const {
  int fd = ::openat(descriptor(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::to_string(info.st_uid) == owner_ &&
      static_cast<std::uintmax_t>(info.st_size) <= USER_FILE_MAX_BYTES) {
    // Read one byte past the limit: a file that grew since fstat is refused too.
    std::string text(USER_FILE_MAX_BYTES + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        got = text.size();  // a failed read: unreadable
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (got <= USER_FILE_MAX_BYTES) {
      text.resize(got);
      content = std::move(text);
    }
  }
  ::close(fd);
  return content;
}

bool UserFolder::remove(const std::string& name, std::string& failure) const {
  failure.clear();
  if (::unlinkat(descriptor(handle_), name.c_str(), 0) == 0) return true;
  if (errno != ENOENT) failure = std::strerror(errno);
  return false;
}

}  // namespace orbitkeeper
