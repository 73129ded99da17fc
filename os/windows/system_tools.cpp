/*
 * Finds system folders from environment variables, falling back to fixed paths when a variable is
 * unset or too long for the buffer.
 */
#include "os/windows/system_tools.h"

#include <windows.h>

#include "os/windows/wide_text.h"

namespace orbitkeeper {

std::filesystem::path system_root() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"SystemRoot", buffer, MAX_PATH);
  // An unset variable returns 0; one too long returns the size it needs, at least MAX_PATH.
  if (length == 0 || length >= MAX_PATH) return std::filesystem::path(L"C:\\Windows");
  return std::filesystem::path(std::wstring(buffer, length));
}

std::filesystem::path profiles_root() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"PUBLIC", buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::filesystem::path(L"C:\\Users");
  // C:\Users\Public yields C:\Users.
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

std::string system_tool(const std::string& program) {
  return narrow((system_root() / L"System32" / widen(program)).wstring());
}

}  // namespace orbitkeeper
