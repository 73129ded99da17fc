#pragma once
// Setting and removing this process's environment variables in tests, on
// either system (the C runtime of Windows has no setenv).

#include <cstdlib>
#include <string>

namespace orbitkeeper::testing {

inline void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_environment(const std::string& name) {
#ifdef _WIN32
  // An empty value removes the variable on Windows.
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

}  // namespace orbitkeeper::testing
