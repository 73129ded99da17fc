// The hosts file under %SystemRoot%, its writers' lock (LockFileEx on the
// lock file), the synced copy that replace_file's ReplaceFileW puts in its
// place with the old file's attributes and access list, and ipconfig's flush
// of the DNS client's cache.

#include <windows.h>
#include <sddl.h>

#include <random>

#include "common/platform.h"
#include "os/windows/opaque_handle.h"
#include "os/windows/system_tools.h"
#include "os/windows/wide_text.h"
#include "watchdog/hosts_file.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

constexpr double FLUSH_TIMEOUT_SECONDS = 10;

std::string text(const fs::path& path) { return narrow(path.wstring()); }

std::string error_text(DWORD code) { return "error " + std::to_string(code); }

// The lock file is the system's, the administrators' and its owner's alone: a
// user who could open it could take its lock and hold every write back.
class OwnerOnly {
 public:
  OwnerOnly() {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)",
                                                         SDDL_REVISION_1, &descriptor_, nullptr);
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  ~OwnerOnly() { LocalFree(descriptor_); }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

bool write_all(HANDLE file, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
    if (!WriteFile(file, content.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

fs::path system_hosts_file() { return system_root() / L"System32" / L"drivers" / L"etc" / L"hosts"; }

HostsLock::HostsLock(const fs::path& lock_path) {
  OwnerOnly owner_only;
  HANDLE file = CreateFileW(lock_path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, owner_only.get(), OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw HostsError("could not open " + text(lock_path) + ": " + error_text(GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(file);
    throw HostsError("could not open " + text(lock_path) + ": not a regular file");
  }
  if (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) {
    write_all(file, "0");
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  }
  // The lock belongs to this handle, so even a second writer in the same
  // process is refused; the system drops it when the handle closes.
  OVERLAPPED first_byte{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) {
    const DWORD code = GetLastError();
    CloseHandle(file);
    throw HostsError(code == ERROR_LOCK_VIOLATION
                         ? "another writer holds " + text(lock_path)
                         : "could not lock " + text(lock_path) + ": " + error_text(code));
  }
  handle_ = as_opaque(file);
}

HostsLock::~HostsLock() {
  if (handle_ != -1) CloseHandle(as_handle(handle_));
}

fs::path write_synced_beside(const fs::path& target, const std::string& content) {
  std::random_device random;
  HANDLE file = INVALID_HANDLE_VALUE;
  fs::path temp;
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target.parent_path() / (".orbitkeeper-" + std::to_string(random()));
    file = CreateFileW(temp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    throw HostsError("could not create a file beside " + text(target) + ": " +
                     error_text(GetLastError()));
  }
  // Its permissions do not matter: ReplaceFileW gives it the replaced file's.
  std::string failure;
  if (!write_all(file, content)) {
    failure = "could not write " + text(temp) + ": " + error_text(GetLastError());
  } else if (!FlushFileBuffers(file)) {
    failure = "could not sync " + text(temp) + ": " + error_text(GetLastError());
  }
  CloseHandle(file);
  if (!failure.empty()) {
    DeleteFileW(temp.wstring().c_str());
    throw HostsError(failure);
  }
  return temp;
}

void flush_dns_cache() {
  ProcessResult flush = run_process({system_tool("ipconfig.exe"), "/flushdns"}, FLUSH_TIMEOUT_SECONDS);
  if (flush.ran && flush.exit_code == 0) return;
  throw HostsError(flush.ran ? "ipconfig /flushdns failed (exit " + std::to_string(flush.exit_code) + ")"
                             : "ipconfig /flushdns could not be run or did not finish in time");
}

}  // namespace orbitkeeper
