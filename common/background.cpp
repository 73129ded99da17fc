/*
 * Each call spawns a detached thread that names itself, runs the work and logs any escaping
 * exception. With no log set, failures are swallowed, and nothing can join the thread.
 */
#include "common/background.h"

#include <exception>
#include <thread>

#include "common/platform.h"

namespace orbitkeeper {

void run_in_background(const std::string& name, std::function<void()> work, LogFn log) {
  std::thread([name, work = std::move(work), log = std::move(log)] {
    set_current_thread_name(name);
    try {
      work();
    } catch (const std::exception& e) {
      if (log) log(name + " failed: " + e.what());
    } catch (...) {
      if (log) log(name + " failed");
    }
  }).detach();
}

}  // namespace orbitkeeper
