#pragma once
// What every fuzz target shares: a private state folder for the fuzzing
// process (LOCALAPPDATA and PROGRAMDATA point into a fresh temporary folder,
// removed at exit), the input as text, and a check that stops the run with a
// message when a property of the code under test does not hold.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace orbitkeeper::fuzzing {

class FuzzState {
 public:
  FuzzState() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("orbitkeeper-fuzz-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_ / "local" / "Orbitkeeper");
    std::filesystem::create_directories(root_ / "programdata" / "Orbitkeeper");
    setenv("LOCALAPPDATA", (root_ / "local").c_str(), 1);
    setenv("PROGRAMDATA", (root_ / "programdata").c_str(), 1);
  }
  ~FuzzState() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FuzzState(const FuzzState&) = delete;
  FuzzState& operator=(const FuzzState&) = delete;

 private:
  std::filesystem::path root_;
};

/// Sets up the state folder once per process; call first in every target.
inline void use_private_state() { static FuzzState state; }

inline std::string input_text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

/// Stops the run (the fuzzer keeps the input) when a property fails.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace orbitkeeper::fuzzing
