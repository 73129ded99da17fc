// The hosts file's writers' lock (flock on the lock file) and the synced copy
// that replaces it by rename, carrying the old file's mode and owner.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "watchdog/hosts_file.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

HostsLock::HostsLock(const fs::path& lock_path) {
  handle_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle_ < 0) throw HostsError("could not open " + lock_path.string() + ": " + errno_text());
  struct stat info{};
  if (::fstat(handle_, &info) == 0 && info.st_size == 0) {
    write_all(handle_, "0");
    ::lseek(handle_, 0, SEEK_SET);
  }
  // flock belongs to this open file, so even a second writer in the same
  // process is refused; the kernel drops it when the descriptor closes.
  if (::flock(handle_, LOCK_EX | LOCK_NB) != 0) {
    std::string why = errno == EWOULDBLOCK ? "another writer holds " + lock_path.string()
                                           : "could not lock " + lock_path.string() + ": " + errno_text();
    ::close(handle_);
    handle_ = -1;
    throw HostsError(why);
  }
}

HostsLock::~HostsLock() {
  if (handle_ >= 0) ::close(handle_);
}

fs::path write_synced_beside(const fs::path& target, const std::string& content) {
  std::string name = (target.parent_path() / ".orbitkeeper-XXXXXX").string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw HostsError("could not create a file beside " + target.string() + ": " + errno_text());
  const fs::path temp = name;
  std::string failure;
  struct stat model{};
  if (!write_all(fd, content)) {
    failure = "could not write " + temp.string() + ": " + errno_text();
  } else if (::stat(target.c_str(), &model) != 0) {
    failure = "could not read the mode of " + target.string() + ": " + errno_text();
  } else if (::fchown(fd, model.st_uid, model.st_gid) != 0 && (model.st_uid != ::geteuid())) {
    // Only a privileged writer can hand the file to another owner; one that
    // owns the hosts file itself (tests) keeps ownership and is fine.
    failure = "could not give " + temp.string() + " its owner: " + errno_text();
  } else if (::fchmod(fd, model.st_mode & 07777) != 0) {
    failure = "could not give " + temp.string() + " its mode: " + errno_text();
  } else if (::fsync(fd) != 0) {
    failure = "could not sync " + temp.string() + ": " + errno_text();
  }
  ::close(fd);
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    throw HostsError(failure);
  }
  return temp;
}

}  // namespace orbitkeeper
