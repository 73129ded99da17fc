#pragma once
// Work a caller on another thread hands to the GTK thread and waits for a
// bounded time, one piece at a time: what may hang there (a call into a hung
// application over the accessibility bus) costs the caller its wait, never
// its thread, and never piles up on the GTK thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace orbitkeeper {

class GtkThreadErrand {
 public:
  enum class Outcome {
    done,       ///< the work ran to its end within the wait
    busy,       ///< the previous piece still runs; this one was not handed over
    no_loop,    ///< no GTK main loop runs to take it
    timed_out,  ///< handed over, not finished within the wait; it finishes later on its own
  };

  /// Hands work to the GTK thread and waits up to wait for it to finish.
  /// Whatever work writes must outlive a timed-out wait (hold it by
  /// shared_ptr); after `done` the caller may read it. Any thread but GTK's.
  Outcome run(std::function<void()> work, std::chrono::milliseconds wait);

  struct Piece;

 private:
  std::mutex mutex_;
  std::shared_ptr<Piece> last_;
};

}  // namespace orbitkeeper
