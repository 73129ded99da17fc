#pragma once
// The tray's dialogs on Linux: GTK3 windows on the GTK thread, themed with a
// CSS provider, kept above, one at a time in the order they were asked for.
// The asking thread waits for the answer; the GTK loop never does.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "agent/tray/dialog_host.h"
#include "common/log.h"

namespace orbitkeeper {

class GtkDialogHost final : public DialogHost {
 public:
  explicit GtkDialogHost(LogFn log);

  void show_info(const std::string& title, const std::string& message) override;
  bool ask_confirm(const std::string& title, const std::string& message, const std::string& confirm) override;
  PromptAnswer build_text_prompt(const TextPrompt& prompt) override;

  /// Shows one dialog: build runs on the GTK thread, makes the window and
  /// calls its finish argument once when the dialog is done. Waits for its
  /// turn and then for finish; false when no GTK loop runs.
  bool run_dialog(const std::function<void(std::function<void()> finish)>& build);

 private:
  const LogFn log_;
  std::mutex turn_mutex_;
  std::condition_variable turn_cv_;
  unsigned long next_ticket_ = 0;  // guarded by turn_mutex_
  unsigned long serving_ = 0;      // guarded by turn_mutex_
};

}  // namespace orbitkeeper
