#pragma once
// The one GTK main loop: it owns the main thread, and every other thread that
// needs GTK hands its work over and, when it needs an answer, waits for it.
// Shared by everything that shows GTK windows (covers, tray menus, dialogs).

#include <functional>

namespace orbitkeeper {

/// Marks the calling thread as GTK's own. Call once, on the main thread,
/// right after GTK was initialised there.
void mark_gtk_thread();

/// Whether the calling thread is GTK's own.
bool on_gtk_thread();

/// Runs the GTK main loop on the calling thread (the one marked) until
/// quit_gtk_main_loop; started runs on it once the loop is up. Work handed
/// over before the loop ends still runs before this returns.
void run_gtk_main_loop(const std::function<void()>& started);

/// Ends the loop. Any thread.
void quit_gtk_main_loop();

/// Queues work for the GTK thread and returns at once. False, and the work
/// is dropped, when no loop is running to take it.
bool post_to_gtk_thread(std::function<void()> work);

/// Runs work on the GTK thread and waits for it to finish: at once when
/// called on that thread, otherwise handed over. False, without running it,
/// when no loop is running to take it. A failure escaping work is swallowed.
bool call_on_gtk_thread(const std::function<void()>& work);

}  // namespace orbitkeeper
