#pragma once
// A locator whose reads return scripted results in order (then a fallback
// result), and that can be held so reads block until the test releases them.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "agent/location/location_reader.h"

namespace orbitkeeper::testing {

class ScriptedLocationReader final : public LocationReader {
 public:
  LocationReadResult read_fix_once(double timeout_seconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    ++running_;
    most_running_ = std::max(most_running_, running_);
    last_timeout_ = timeout_seconds;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    LocationReadResult result = fallback_;
    if (!script_.empty()) {
      result = script_.front();
      script_.pop_front();
    }
    --running_;
    return result;
  }

  /// Queues the result of a later read.
  void script(LocationReadResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(result));
  }
  /// What reads answer once the script is used up.
  void set_fallback(LocationReadResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(result);
  }
  /// Makes reads block until release().
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  /// Waits until at least n reads have started; false if that took longer
  /// than the wait given.
  bool wait_for_started(int n, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return started_ >= n; });
  }
  int started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  /// The largest number of reads that were ever in progress at once.
  int most_running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_running_;
  }
  double last_timeout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_timeout_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<LocationReadResult> script_;
  LocationReadResult fallback_{std::nullopt, "no scripted reading"};
  bool held_ = false;
  int started_ = 0;
  int running_ = 0;
  int most_running_ = 0;
  double last_timeout_ = 0;
};

}  // namespace orbitkeeper::testing
