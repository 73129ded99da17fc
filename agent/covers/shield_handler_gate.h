#pragma once
// A page handler that reaches its owner only while the owner lets it. The
// web-view host keeps copies of a window's handler for as long as it likes (in
// the window, in its delivery queue), so a handler given to a Shield must not
// hold its owner directly: it goes through a gate that the owner shuts before
// it is destroyed. Shutting waits for a call already under way; every later
// call is dropped, as a message for a window that is gone would be.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "agent/covers/web_view_host.h"

namespace orbitkeeper {

class ShieldHandlerGate {
 public:
  /// A handler that runs target while the gate is open. target must not shut
  /// this gate itself.
  MessageHandler guard(MessageHandler target) const {
    return [state = state_, target = std::move(target)](const std::string& message) {
      std::shared_lock<std::shared_mutex> lock(state->mutex);
      if (state->open) target(message);
    };
  }

  /// From now on no guarded handler reaches its target; returns once a call
  /// under way has ended. Any thread but one running a guarded handler.
  void shut() {
    std::unique_lock<std::shared_mutex> lock(state_->mutex);
    state_->open = false;
  }

 private:
  struct State {
    std::shared_mutex mutex;
    bool open = true;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace orbitkeeper
