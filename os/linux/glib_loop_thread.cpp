#include "os/linux/glib_loop_thread.h"

#include "common/platform.h"

namespace orbitkeeper {

namespace {

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

GlibLoopThread::GlibLoopThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

GlibLoopThread::~GlibLoopThread() {
  stop();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      // A handler dropped its own listener: the loop is already told to end.
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool GlibLoopThread::start(const std::string& name, std::function<bool()> setup,
                           std::function<void()> teardown, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    setup_ = std::move(setup);
    teardown_ = std::move(teardown);
    thread_ = std::thread([this, name] { run(name); });
  }
  ready_changed_.wait_for(lock, wait, [this] { return ready_; });
  return listening_;
}

void GlibLoopThread::stop() {
  // A source on the loop's own context ends it even when the loop has not
  // started running yet; g_main_loop_quit alone would be lost then.
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, quit_loop, loop_, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void GlibLoopThread::run(const std::string& name) {
  set_current_thread_name(name);
  g_main_context_push_thread_default(context_);
  bool ok = false;
  try {
    ok = setup_();
  } catch (...) {
    ok = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
    listening_ = ok;
  }
  ready_changed_.notify_all();
  if (ok) g_main_loop_run(loop_);
  if (teardown_) teardown_();
  // Let the unsubscriptions' clean-ups run on this context before it goes.
  while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
  g_main_context_pop_thread_default(context_);
}

}  // namespace orbitkeeper
