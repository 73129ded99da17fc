// The user's folder through one open handle, as on Linux: each folder on
// the way down and each file are opened relative to their parent's handle
// with NtCreateFile (the system's openat), so a folder renamed or replaced
// after it was opened cannot lead the watchdog anywhere else. Reparse points
// (links, junctions) are opened as themselves and refused; the owner is the
// one in each object's security descriptor, compared as a security id.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cstdlib>
#include <utility>

#include "common/paths.h"
#include "os/windows/opaque_handle.h"
#include "os/windows/system_tools.h"
#include "os/windows/wide_text.h"
#include "watchdog/user_folder.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

// The security id of that account in its text form ("S-1-5-21-..."); empty
// when the system knows no such account.
std::string account_sid(const std::string& name) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof(sid);
  wchar_t domain[256];
  DWORD domain_size = 256;
  SID_NAME_USE use;
  const std::wstring wide = widen(name);
  if (!LookupAccountNameW(nullptr, wide.c_str(), sid, &sid_size, domain, &domain_size, &use)) return "";
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "";
  std::string found = narrow(text);
  LocalFree(text);
  return found;
}

// The owner of an open object as text; empty when it cannot be read.
std::string owner_of(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  std::string found;
  LPWSTR text = nullptr;
  if (owner != nullptr && ConvertSidToStringSidW(owner, &text)) {
    found = narrow(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return found;
}

// Opens the entry name of the folder held by parent as itself (a reparse
// point is not followed); INVALID_HANDLE_VALUE when it cannot be opened or
// name is not a single entry's name.
HANDLE open_below(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options) {
  if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\/:") != std::wstring::npos) {
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE opened = nullptr;
  const NTSTATUS result =
      NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, 0,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                   options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result < 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return INVALID_HANDLE_VALUE;
  }
  return opened;
}

constexpr ACCESS_MASK FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;

// Whether the open object is a directory or a regular file as wanted, not a
// reparse point, and owned by owner.
bool is_owned(HANDLE object, bool directory, const std::string& owner) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(object, &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != directory) return false;
  if (!directory && GetFileType(object) != FILE_TYPE_DISK) return false;
  return owner_of(object) == owner;
}

}  // namespace

std::optional<UserFolderPlace> user_state_place(const std::string& user) {
  if (account_sid(user).empty()) return std::nullopt;
  // Profiles sit beside the public profile; a profile moved elsewhere is not
  // looked for, so the watchdog publishes "no interactive user" rather than guess.
  return UserFolderPlace{profiles_root() / widen(user), state_dir_in_home()};
}

std::optional<UserFolder> UserFolder::open(const fs::path& base, const fs::path& relative,
                                           const std::string& owner) {
  const std::string sid = account_sid(owner);
  if (sid.empty()) return std::nullopt;
  HANDLE held = CreateFileW(base.wstring().c_str(), FOLDER_ACCESS,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return std::nullopt;
  for (const auto& component : relative) {
    HANDLE next = open_below(held, component.wstring(), FOLDER_ACCESS, FILE_DIRECTORY_FILE);
    CloseHandle(held);
    if (next == INVALID_HANDLE_VALUE) return std::nullopt;
    held = next;
    if (!is_owned(held, true, sid)) {
      CloseHandle(held);
      return std::nullopt;
    }
  }
  return UserFolder(as_opaque(held), base / relative, sid);
}

void UserFolder::close_handle(std::intptr_t handle) { CloseHandle(as_handle(handle)); }

std::optional<std::string> UserFolder::read(const std::string& name) const {
  HANDLE file = open_below(as_handle(handle_), widen(name), GENERIC_READ | READ_CONTROL,
                          FILE_NON_DIRECTORY_FILE);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> content;
  LARGE_INTEGER size{};
  if (is_owned(file, false, owner_) && GetFileSizeEx(file, &size) &&
      static_cast<std::uintmax_t>(size.QuadPart) <= USER_FILE_MAX_BYTES) {
    // Read one byte past the limit: a file that grew since the size was read is refused too.
    std::string text(USER_FILE_MAX_BYTES + 1, '\0');
    size_t got = 0;
    bool failed = false;
    while (got < text.size()) {
      DWORD n = 0;
      if (!ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &n, nullptr)) {
        failed = true;
        break;
      }
      if (n == 0) break;
      got += n;
    }
    if (!failed && got <= USER_FILE_MAX_BYTES) {
      text.resize(got);
      content = std::move(text);
    }
  }
  CloseHandle(file);
  return content;
}

bool UserFolder::remove(const std::string& name, std::string& failure) const {
  failure.clear();
  // The entry itself goes, a link rather than what it points at.
  HANDLE entry = open_below(as_handle(handle_), widen(name), DELETE, FILE_NON_DIRECTORY_FILE);
  if (entry == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) failure = "error " + std::to_string(code);
    return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool removed = SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                                  sizeof(disposition));
  if (!removed) failure = "error " + std::to_string(GetLastError());
  CloseHandle(entry);
  return removed;
}

}  // namespace orbitkeeper
