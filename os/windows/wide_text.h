#pragma once
// The core keeps text in UTF-8; Windows speaks UTF-16. These convert at the
// edge of every Windows adapter. Invalid sequences become U+FFFD rather than
// failing: a name that cannot be shown exactly still goes through.

#include <string>

namespace orbitkeeper {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

/// The system's message for an error code (GetLastError, an HRESULT), one
/// line, in the system's language, with the number after it.
std::string system_error_text(unsigned long code);

}  // namespace orbitkeeper
