#include <exception>

#include "agent/service/server_client.h"
#include "common/background.h"

namespace orbitkeeper {

bool ServerClient::in_background(const std::string& name, std::function<void(ServerClient&)> op) {
  std::shared_ptr<BackgroundWork> work = background_;
  {
    std::lock_guard<std::mutex> lock(work->mutex);
    ++work->running;
  }
  // Counting down in a destructor covers an op that throws, so the client's
  // destructor is never left waiting for a request that has ended.
  struct Finished {
    std::shared_ptr<BackgroundWork> work;
    ~Finished() {
      std::lock_guard<std::mutex> lock(work->mutex);
      --work->running;
      work->idle.notify_all();
    }
  };
  try {
    run_in_background(
        name,
        [this, work, name, op = std::move(op)] {
          // Declared first, so it counts down last: a waiter sees the
          // failure's log line as well.
          Finished finished{work};
          try {
            op(*this);
          } catch (const std::exception& e) {
            log_line(name + " failed: " + e.what());
          } catch (...) {
            log_line(name + " failed");
          }
        });
  } catch (const std::exception& e) {
    // No thread could be started: the work is dropped like a failed request.
    Finished finished{work};
    log_line(name + " failed: " + e.what());
    return false;
  }
  return true;
}

void ServerClient::in_order(const std::string& stream, std::function<void(ServerClient&)> op) {
  std::shared_ptr<BackgroundWork> work = background_;
  {
    std::lock_guard<std::mutex> lock(work->mutex);
    work->streams[stream].push_back(std::move(op));
    if (!work->streams_running.insert(stream).second) return;  // its worker takes it
  }
  if (in_background(stream, [stream](ServerClient& client) { client.run_stream(stream); })) return;
  // Without a worker the queued writes are dropped, like failed requests.
  std::lock_guard<std::mutex> lock(work->mutex);
  work->streams.erase(stream);
  work->streams_running.erase(stream);
}

void ServerClient::run_stream(const std::string& stream) {
  std::shared_ptr<BackgroundWork> work = background_;
  for (;;) {
    std::function<void(ServerClient&)> op;
    {
      std::lock_guard<std::mutex> lock(work->mutex);
      auto& queue = work->streams[stream];
      if (queue.empty()) {
        work->streams_running.erase(stream);
        return;
      }
      op = std::move(queue.front());
      queue.pop_front();
    }
    // One failed write is logged and dropped; the stream goes on.
    try {
      op(*this);
    } catch (const std::exception& e) {
      log_line(stream + " failed: " + e.what());
    } catch (...) {
      log_line(stream + " failed");
    }
  }
}

void ServerClient::await_background() {
  std::unique_lock<std::mutex> lock(background_->mutex);
  background_->idle.wait(lock, [this] { return background_->running == 0; });
}

}  // namespace orbitkeeper
