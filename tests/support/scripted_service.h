#pragma once
// A loopback stand-in of the service for client tests: each path answers with a
// scripted status and body, and every request received is recorded.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.h"
#include "tests/support/loopback_server.h"

namespace orbitkeeper::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
  Json json() const { return parse_json(body).value_or(Json()); }
};

class ScriptedService {
 public:
  struct Answer {
    int status = 200;
    std::string body = "{}";
  };

  ScriptedService() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      RecordedRequest record{req.method, req.path, {}, req.body};
      for (const auto& [name, value] : req.headers) record.headers[name] = value;
      requests_.push_back(record);
      Answer answer{404, R"({"error":"no script"})"};
      auto& queue = scripts_[req.path];
      if (!queue.empty()) {
        answer = queue.front();
        if (queue.size() > 1) queue.pop_front();  // the last answer repeats
      }
      res.status = answer.status;
      res.set_content(answer.body, "application/json");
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
  const std::string& base_url() const { return base_url_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Answer>> scripts_;
  std::vector<RecordedRequest> requests_;
  LoopbackServer server_;
  std::string base_url_;
};

}  // namespace orbitkeeper::testing
