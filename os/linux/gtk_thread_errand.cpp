#include "os/linux/gtk_thread_errand.h"

#include <condition_variable>

#include "os/linux/gtk_main_thread.h"

namespace orbitkeeper {

struct GtkThreadErrand::Piece {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

GtkThreadErrand::Outcome GtkThreadErrand::run(std::function<void()> work,
                                              std::chrono::milliseconds wait) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (last_) {
    std::lock_guard<std::mutex> last_lock(last_->mutex);
    if (!last_->done) return Outcome::busy;
  }
  auto piece = std::make_shared<Piece>();
  const bool posted = post_to_gtk_thread([piece, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> piece_lock(piece->mutex);
    piece->done = true;
    piece->finished.notify_all();
  });
  if (!posted) return Outcome::no_loop;
  last_ = piece;
  std::unique_lock<std::mutex> waiting(piece->mutex);
  if (!piece->finished.wait_for(waiting, wait, [&] { return piece->done; })) {
    return Outcome::timed_out;
  }
  return Outcome::done;
}

}  // namespace orbitkeeper
