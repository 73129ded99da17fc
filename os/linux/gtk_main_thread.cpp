#include "os/linux/gtk_main_thread.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <mutex>

namespace orbitkeeper {
namespace {

thread_local bool t_gtk_thread = false;

// Whether a loop takes work: set while run_gtk_main_loop runs, and cleared
// under the lock before the last queued work is drained, so nothing can be
// queued that never runs.
std::mutex g_mutex;
bool g_accepting = false;

gboolean run_work(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_gtk_thread() { t_gtk_thread = true; }

bool on_gtk_thread() { return t_gtk_thread; }

void run_gtk_main_loop(const std::function<void()>& started) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_accepting = true;
  }
  post_to_gtk_thread(started);
  gtk_main();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_accepting = false;
  }
  // Work queued before the loop ended still runs, so no caller waits forever.
  // The bound keeps a source that is always ready from holding us here.
  for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

void quit_gtk_main_loop() {
  post_to_gtk_thread([] { gtk_main_quit(); });
}

bool post_to_gtk_thread(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_accepting) return false;
  // An idle source is always queued, even from the GTK thread itself, so
  // work never runs inside the caller's frame while the lock is held.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_work, new std::function<void()>(std::move(work)),
                  free_work);
  return true;
}

bool call_on_gtk_thread(const std::function<void()>& work) {
  if (on_gtk_thread()) {
    try {
      work();
    } catch (...) {
    }
    return true;
  }
  // The promise lives in the queued work only: work that is dropped unrun
  // breaks it, and the waiter gets false instead of waiting forever.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  const bool queued = post_to_gtk_thread([done, &work] {
    try {
      work();
    } catch (...) {
    }
    done->set_value();
  });
  done.reset();
  if (!queued) return false;
  try {
    finished.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

}  // namespace orbitkeeper
