// The console user from Terminal Services: the session attached to the
// physical console and its user name. At the sign-in screen the console
// session has no user name.

#include <windows.h>
#include <wtsapi32.h>

#include "os/windows/wide_text.h"
#include "watchdog/console_user.h"

namespace orbitkeeper {

std::optional<std::string> console_user(std::string& failure) {
  const DWORD session = WTSGetActiveConsoleSessionId();
  if (session == 0xFFFFFFFF) return std::nullopt;  // no session attached to the console
  LPWSTR name = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name, &bytes)) {
    failure = "WTSQuerySessionInformationW failed with error " + std::to_string(GetLastError());
    return std::nullopt;
  }
  std::wstring user = name != nullptr ? std::wstring(name) : std::wstring();
  WTSFreeMemory(name);
  if (user.empty()) return std::nullopt;
  return narrow(user);
}

}  // namespace orbitkeeper
