#pragma once
// A loopback stand-in of the service for client tests: each path answers with a
// scripted status and body, after a scripted delay or once the test releases a
// held path, and every request received is recorded with how many answers had
// gone out before it arrived.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "tests/support/loopback_server.h"

namespace orbitkeeper::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
  /// Requests already answered when this one arrived (any path).
  size_t answered_before = 0;
  Json json() const { return parse_json(body).value_or(Json()); }
};

class ScriptedService {
 public:
  struct Answer {
    int status = 200;
    std::string body = "{}";
    /// How long the service takes before it answers.
    std::chrono::milliseconds delay{0};
  };

  ScriptedService() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Answer answer{404, R"({"error":"no script"})"};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordedRequest record{req.method, req.path, {}, req.body, answered_};
        for (const auto& [name, value] : req.headers) record.headers[name] = value;
        requests_.push_back(record);
        auto& queue = scripts_[req.path];
        if (!queue.empty()) {
          answer = queue.front();
          if (queue.size() > 1) queue.pop_front();  // the last answer repeats
        }
      }
      arrived_.notify_all();
      std::this_thread::sleep_for(answer.delay);
      {
        // A held path answers once released; a test that never releases
        // (it failed early) still gets its server back after a while.
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_.count(req.path); });
      }
      res.status = answer.status;
      res.set_content(answer.body, "application/json");
      std::lock_guard<std::mutex> lock(mutex_);
      ++answered_;
    };
    server_.server.Get(".*", handle);
    server_.server.Post(".*", handle);
    server_.server.Patch(".*", handle);
    server_.server.Delete(".*", handle);
    base_url_ = server_.start();
  }

  /// Queues answers for a path; the last one keeps answering.
  void script(const std::string& path, std::vector<Answer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[path] = std::deque<Answer>(answers.begin(), answers.end());
  }
  std::vector<RecordedRequest> requests(const std::string& path = "") const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
      if (path.empty() || r.path == path) out.push_back(r);
    }
    return out;
  }
  /// Requests to path wait for their answer until release(path).
  void hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(path);
  }
  void release(const std::string& path) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.erase(path);
    }
    released_.notify_all();
  }

  /// Waits until count requests to path have arrived; false when they did
  /// not within the time given.
  bool wait_for_requests(const std::string& path, size_t count,
                         std::chrono::milliseconds within = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, within, [&] {
      return std::count_if(requests_.begin(), requests_.end(),
                           [&](const RecordedRequest& r) { return r.path == path; }) >=
             static_cast<long>(count);
    });
  }
  const std::string& base_url() const { return base_url_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Answer>> scripts_;
  std::vector<RecordedRequest> requests_;
  size_t answered_ = 0;
  std::condition_variable arrived_;
  std::set<std::string> held_;
  std::condition_variable released_;
  LoopbackServer server_;
  std::string base_url_;
};

}  // namespace orbitkeeper::testing
