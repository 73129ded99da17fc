#pragma once
// Whether these tests run under Wine rather than on Windows: Wine's ntdll
// exports its own version. Tests of what Wine does not implement skip there,
// saying so, and are listed in the README as not run.

#include <windows.h>

namespace orbitkeeper::testing {

inline bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace orbitkeeper::testing
