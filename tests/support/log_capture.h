#pragma once
// Collects log lines for assertions.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace orbitkeeper::testing {

class LogCapture {
 public:
  LogFn writer() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  /// How many lines are exactly text.
  long count(const std::string& text) const {
    auto all = lines();
    return std::count(all.begin(), all.end(), text);
  }
  /// How many lines contain part.
  long count_containing(const std::string& part) const {
    auto all = lines();
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace orbitkeeper::testing
