// The user's folder through one directory descriptor: openat and unlinkat
// relative to it, O_NOFOLLOW against links, O_NONBLOCK against FIFOs, and
// fstat on what was opened (not on the name, which may change in between).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "watchdog/user_folder.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

// A descriptor of the directory name below parent, taken only when it is a
// real directory (no link followed) owned by owner_uid; -1 otherwise.
int open_owned_directory(int parent, const std::string& name, std::uint32_t owner_uid) {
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

}  // namespace

std::optional<UserFolder> UserFolder::open(const fs::path& base, const fs::path& relative,
                                           std::uint32_t owner_uid) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  for (const auto& component : relative) {
    int next = open_owned_directory(fd, component.string(), owner_uid);
    ::close(fd);
    if (next < 0) return std::nullopt;
    fd = next;
  }
  return UserFolder(fd, base / relative, owner_uid);
}

UserFolder::UserFolder(int handle, fs::path path, std::uint32_t owner_uid)
    : handle_(handle), path_(std::move(path)), owner_uid_(owner_uid) {}

UserFolder::UserFolder(UserFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      owner_uid_(other.owner_uid_) {}

UserFolder& UserFolder::operator=(UserFolder&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    owner_uid_ = other.owner_uid_;
  }
  return *this;
}

UserFolder::~UserFolder() {
  if (handle_ >= 0) ::close(handle_);
}

std::optional<std::string> UserFolder::read(const std::string& name) const {
  int fd = ::openat(handle_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner_uid_ &&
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
  if (::unlinkat(handle_, name.c_str(), 0) == 0) return true;
  if (errno != ENOENT) failure = std::strerror(errno);
  return false;
}

}  // namespace orbitkeeper
