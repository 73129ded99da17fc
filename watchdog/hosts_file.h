#pragma once
// What keeping the hosts file needs from the operating system: where the file
// is, a writers' lock taken without waiting, a fully written copy beside the
// file that can replace it, and a flush of the system's DNS
// cache. Each operating system's adapter folder implements it, but for
// hosts_file_path (hosts_file.cpp).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace orbitkeeper {

/// A refusal or failure of a hosts-file write; its text is logged as it is.
class HostsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The system's hosts file.
std::filesystem::path system_hosts_file();

/// The system's hosts file, or in a development build the file
/// ORBITKEEPER_HOSTS_FILE names when it is set (tests and development runs).
std::filesystem::path hosts_file_path();

/// The exclusive lock on the lock file, held while the object lives.
class HostsLock {
 public:
  /// Opens (creating, owner-only, links not followed) the lock file and takes
  /// its lock at once. Throws HostsError when another process holds it or the
  /// file cannot be opened: a second writer fails instead of waiting.
  explicit HostsLock(const std::filesystem::path& lock_path);
  ~HostsLock();
  HostsLock(const HostsLock&) = delete;
  HostsLock& operator=(const HostsLock&) = delete;

 private:
  std::intptr_t handle_ = -1;  ///< the open lock file; -1 when none
};

/// Creates a new file in target's folder (its name begins ".orbitkeeper-"),
/// writes content and forces it to disk, so that replace_file (common/platform.h)
/// puts it in target's place changing nothing but the content: on Linux the
/// file takes target's mode and owner here, on Windows ReplaceFileW gives it
/// target's access list. Returns its path. Throws HostsError (after removing
/// the file) on any failure.
std::filesystem::path write_synced_beside(const std::filesystem::path& target,
                                          const std::string& content);

/// Empties the system's DNS cache, so a changed section takes effect at once.
/// A system without a resolver cache, or whose caching resolver is not
/// running, has nothing to flush: that is success. Throws HostsError with the
/// failure's text otherwise. Waits at most 10 s.
void flush_dns_cache();

}  // namespace orbitkeeper
