#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/platform.h"
#include "os/windows/process_command_line.h"
#include "os/windows/system_tools.h"
#include "os/windows/wide_text.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

std::string executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return narrow(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);  // the path was cut short: a long-path install
  }
}

bool try_acquire_machine_lock(const std::string& name) {
  // The handle is kept for the life of the process; the system releases the
  // mutex when the process ends, however it ends.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, widen(name).c_str());
  if (mutex == nullptr) return false;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  return true;
}

namespace {

// Owns a handle and closes it once.
struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != nullptr) ::CloseHandle(value);
  }
};

// Appends what the pipe holds now, without blocking.
void read_available(HANDLE pipe, std::string& out) {
  char buffer[4096];
  DWORD waiting = 0;
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) ||
        got == 0) {
      return;
    }
    out.append(buffer, got);
  }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, double timeout_seconds,
                          bool with_errors) {
  ProcessResult result;
  if (argv.empty()) return result;

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return result;
  Handle output(read_end), child_output(write_end);
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                               nullptr));
  if (nothing.value == nullptr) return result;

  // Only these handles reach the child, whatever else this process holds
  // inheritable at the moment: another thread's pipe leaking into this child
  // would keep that pipe open until this child ends.
  std::vector<HANDLE> inherited{nothing.value, child_output.value};
  SIZE_T attribute_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<unsigned char> attribute_memory(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_memory.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size)) return result;
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                              inherited.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nothing.value;
  startup.StartupInfo.hStdOutput = child_output.value;
  startup.StartupInfo.hStdError = with_errors ? child_output.value : nothing.value;
  startup.lpAttributeList = attributes;

  // Started suspended and put in a job first, so that a time-out also ends
  // whatever it started before it could escape the job.
  std::wstring command_line = widen(windows_command_line(argv));
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(
      nullptr, command_line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
      nullptr, nullptr, &startup.StartupInfo, &process);
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) return result;  // no such program: it did not run
  Handle child(process.hProcess), thread(process.hThread);
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.value != nullptr) ::AssignProcessToJobObject(job.value, child.value);
  ::ResumeThread(thread.value);
  ::CloseHandle(child_output.value);  // the child holds its own copy now
  child_output.value = nullptr;

  // The child's end is watched by itself, not through the end of its output:
  // one whose children keep the output open is not waited for past its end.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  bool ended = false;
  while (true) {
    read_available(output.value, result.output);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const DWORD wait = static_cast<DWORD>(std::min<long long>(left.count(), 20));
    if (::WaitForSingleObject(child.value, wait) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    if (job.value != nullptr) ::TerminateJobObject(job.value, 1);
    ::TerminateProcess(child.value, 1);
    ::WaitForSingleObject(child.value, 5000);
    result.output.clear();
    return result;
  }
  read_available(output.value, result.output);  // written just before it ended
  DWORD code = 0;
  if (::GetExitCodeProcess(child.value, &code)) {
    result.ran = true;
    result.exit_code = static_cast<int>(code);
  }
  return result;
}

namespace {

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<fs::path> result;
  if (SUCCEEDED(found) && path != nullptr) result = fs::path(path);
  ::CoTaskMemFree(path);
  return result;
}

// The profile folder the system keeps for a user's account (the profile
// list, keyed by the account's SID); nullopt when the account has none yet.
std::optional<fs::path> profile_folder(PSID sid) {
  LPWSTR sid_text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &sid_text)) return std::nullopt;
  const std::wstring key =
      std::wstring(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + sid_text;
  ::LocalFree(sid_text);
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return fs::path(value);
}

}  // namespace

std::optional<UserAccount> user_account(const std::string& name) {
  if (name.empty()) return std::nullopt;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid;
  wchar_t domain[256];
  DWORD domain_size = 256;
  SID_NAME_USE use;
  if (!::LookupAccountNameW(nullptr, widen(name).c_str(), sid, &sid_size, domain, &domain_size,
                            &use) ||
      use != SidTypeUser) {
    return std::nullopt;
  }
  // Windows has no numeric user id: the account is its SID, which the
  // adapters that check an owner look up by name themselves.
  return UserAccount{name, 0, profile_folder(sid).value_or(profiles_root() / widen(name))};
}

std::optional<UserAccount> current_user_account() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!::GetUserNameW(name, &size)) return std::nullopt;
  auto profile = known_folder(FOLDERID_Profile);
  if (!profile) return std::nullopt;
  return UserAccount{narrow(name), 0, *profile};
}

bool replace_file(const fs::path& from, const fs::path& to, std::string& failure) {
  // ReplaceFileW keeps the replaced file's access list and attributes; where
  // there is nothing to replace yet, a plain move with write-through does.
  if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr, 0, nullptr, nullptr)) {
    return true;
  }
  const DWORD replace_error = ::GetLastError();
  if (replace_error == ERROR_FILE_NOT_FOUND &&
      ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  failure = system_error_text(replace_error == ERROR_FILE_NOT_FOUND ? ::GetLastError()
                                                                     : replace_error);
  return false;
}

void restrict_to_owner(const fs::path& path) {
  // The owner and the system account, full control, nothing inherited from
  // the folder above: the watchdog (the system account) still reads the
  // user's session and requests, other users do not.
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "restrict " + path.string());
  }
  Handle owned_token(token);
  std::vector<unsigned char> user_buffer(256);
  DWORD needed = 0;
  if (!::GetTokenInformation(token, TokenUser, user_buffer.data(),
                             static_cast<DWORD>(user_buffer.size()), &needed)) {
    user_buffer.resize(needed);
    if (!::GetTokenInformation(token, TokenUser, user_buffer.data(), needed, &needed)) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "restrict " + path.string());
    }
  }
  PSID user = reinterpret_cast<TOKEN_USER*>(user_buffer.data())->User.Sid;
  BYTE system_sid[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system_sid;
  ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size);

  std::error_code ec;
  const DWORD inheritance =
      fs::is_directory(path, ec) ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : NO_INHERITANCE;
  EXPLICIT_ACCESSW entries[2]{};
  PSID sids[2] = {user, system_sid};
  for (int i = 0; i < 2; ++i) {
    entries[i].grfAccessPermissions = GENERIC_ALL;
    entries[i].grfAccessMode = SET_ACCESS;
    entries[i].grfInheritance = inheritance;
    entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[i].Trustee.TrusteeType = TRUSTEE_IS_USER;
    entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
  }
  PACL list = nullptr;
  DWORD made = ::SetEntriesInAclW(2, entries, nullptr, &list);
  if (made != ERROR_SUCCESS) {
    throw std::system_error(static_cast<int>(made), std::system_category(), "restrict " + path.string());
  }
  std::wstring name = path.wstring();
  const DWORD set = ::SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, list, nullptr);
  ::LocalFree(list);
  if (set != ERROR_SUCCESS) {
    throw std::system_error(static_cast<int>(set), std::system_category(), "restrict " + path.string());
  }
}

fs::path default_state_root() {
  if (auto local = known_folder(FOLDERID_LocalAppData)) return *local;
  auto account = current_user_account();
  return account ? account->home / state_root_in_home() : fs::path(L"C:\\");
}

fs::path state_root_in_home() { return fs::path(L"AppData") / L"Local"; }

fs::path default_system_state_root() {
  return known_folder(FOLDERID_ProgramData).value_or(fs::path(L"C:\\ProgramData"));
}

void set_current_thread_name(const std::string& name) {
  // Looked up rather than linked: older systems lack it, and a name is only
  // for debuggers.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) {
    set_description(::GetCurrentThread(), widen(name.substr(0, 15)).c_str());
  }
}

void set_environment_default(const std::string& name, const std::string& value) {
  // Through the C runtime, whose copy std::getenv reads, which also sets the
  // process's own block.
  if (::_wgetenv(widen(name).c_str()) != nullptr) return;
  ::_wputenv_s(widen(name).c_str(), widen(value).c_str());
}

std::string node_name() {
  wchar_t name[256];
  DWORD size = 256;
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return narrow(std::wstring(name, size));
}

std::string os_label() {
  // The version as the kernel reports it: GetVersionEx answers what the
  // program's manifest claims to support.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto get_version = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version == nullptr || get_version(&info) != 0) return "Windows";
  if (info.dwMajorVersion == 10 && info.dwBuildNumber >= 22000) return "Windows 11";
  if (info.dwMajorVersion == 10) return "Windows 10";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
}

std::tm local_calendar_time(std::time_t when) {
  std::tm tm{};
  ::localtime_s(&tm, &when);
  return tm;
}

std::optional<long> utc_offset_seconds(std::time_t when) {
  std::tm local{};
  if (::localtime_s(&local, &when) != 0) return std::nullopt;
  // The local calendar time read back as if it were UTC is ahead of the
  // instant by exactly the offset.
  const std::time_t as_utc = ::_mkgmtime(&local);
  if (as_utc == -1) return std::nullopt;
  return static_cast<long>(as_utc - when);
}

}  // namespace orbitkeeper
