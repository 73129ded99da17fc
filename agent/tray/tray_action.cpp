/*
 * Supplies the default ActionRunner, which runs each action on its own detached, named thread and
 * discards anything it throws.
 */
#include "agent/tray/tray_action.h"

#include <thread>

#include "common/platform.h"

namespace orbitkeeper {

ActionRunner detached_action_runner() {
  return [](std::function<void()> action) {
    std::thread([action = std::move(action)] {
      set_current_thread_name("tray-action");
      try {
        action();
      } catch (...) {
      }
    }).detach();
  };
}

}  // namespace orbitkeeper
