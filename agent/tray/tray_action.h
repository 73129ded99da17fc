#pragma once
// Where the tray's slow work runs: every menu action, and every login sent
// from the login cover, leaves the thread that asked for it at once, so that
// neither a dialog nor a request ever holds up the menu or a page.

#include <functional>

namespace orbitkeeper {

/// Runs one action somewhere other than the caller's thread. The tray's own
/// runner starts a detached thread named "tray-action" per action; tests pass
/// one that queues the actions to run them where they can wait for them.
using ActionRunner = std::function<void(std::function<void()>)>;

/// The tray's own runner: a fresh detached "tray-action" thread per action.
/// A failure escaping the action is swallowed: actions report their own.
ActionRunner detached_action_runner();

}  // namespace orbitkeeper
