// /etc/hosts, its writers' lock (flock on the lock file), the synced copy that
// replaces it by rename carrying the old file's mode and owner, and the flush
// of systemd-resolved's cache.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "watchdog/hosts_file.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

constexpr double FLUSH_TIMEOUT_SECONDS = 10;

// What resolvectl says (with exit status 1, as for any failure) when
// systemd-resolved is not there to ask: no system bus at all, as in a
// container without one ("sd_bus_open_system: No such file or directory");
// a bus on which nothing provides resolved's name; a systemd on which the
// resolved unit is not enabled. Its messages are not translated.
constexpr const char* RESOLVER_NOT_RUNNING[] = {
    "sd_bus_open_system:",
    "org.freedesktop.resolve1 was not provided by any .service files",
    "Unit dbus-org.freedesktop.resolve1.service not found",
};

std::string errno_text() { return std::strerror(errno); }

// Whether a program of that name is on PATH, as run_process would find it.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

bool resolver_not_running(const std::string& message) {
  for (const char* says : RESOLVER_NOT_RUNNING) {
    if (message.find(says) != std::string::npos) return true;
  }
  return false;
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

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

fs::path system_hosts_file() { return "/etc/hosts"; }

HostsLock::HostsLock(const fs::path& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw HostsError("could not open " + lock_path.string() + ": " + errno_text());
  struct stat info{};
  if (::fstat(fd, &info) == 0 && info.st_size == 0) {
    write_all(fd, "0");
    ::lseek(fd, 0, SEEK_SET);
  }
  // flock belongs to this open file, so even a second writer in the same
  // process is refused; the kernel drops it when the descriptor closes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::string why = errno == EWOULDBLOCK ? "another writer holds " + lock_path.string()
                                           : "could not lock " + lock_path.string() + ": " + errno_text();
    ::close(fd);
    throw HostsError(why);
  }
  handle_ = fd;
}

HostsLock::~HostsLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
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

void flush_dns_cache() {
  // Without resolvectl there is no resolver cache we know how to flush.
  if (!on_path("resolvectl")) return;
  ProcessResult flush = run_process({"resolvectl", "flush-caches"}, FLUSH_TIMEOUT_SECONDS,
                                    /*with_errors=*/true);
  if (flush.ran && flush.exit_code == 0) return;
  // A resolver that is not running holds no cache: nothing is owed.
  if (flush.ran && resolver_not_running(flush.output)) return;
  std::string failure = "resolvectl flush-caches failed";
  if (flush.ran) failure += " (exit " + std::to_string(flush.exit_code) + ")";
  const std::string said = first_line(flush.output);
  if (!said.empty()) failure += ": " + said;
  throw HostsError(failure);
}

}  // namespace orbitkeeper
