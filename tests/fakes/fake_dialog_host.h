/*
 * Stands in for the agent's dialog host in tests. Each show, ask or prompt call is first logged
 * into one shared list; confirm and prompt calls then take answers the test queued earlier with
 * answer_confirm and answer_prompt, oldest first. A single mutex guards the log, both answer
 * queues and the last prompt, so agent threads and the test thread may call at the same time.
 */
#pragma once
// Dialogs answered by the test: every dialog shown is recorded, confirmations
// and prompts take the next scripted answer ("no" and cancelled when none).

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "agent/tray/dialog_host.h"

namespace orbitkeeper::testing {

class FakeDialogHost final : public DialogHost {
 public:
  struct Shown {
    std::string kind;  // "info", "confirm" or "prompt"
    std::string title;
    std::string message;
    std::string button;  // the confirming or submit button
  };

  void show_info(const std::string& title, const std::string& message) override {
    // show_info takes no button text, so "OK" is recorded to keep every Shown entry alike.
    record({"info", title, message, "OK"});
  }
  bool ask_confirm(const std::string& title, const std::string& message, const std::string& confirm) override {
    // record takes mutex_ itself, so it runs before this lock is taken; the mutex is not
    // recursive, and taking it first would deadlock.
    record({"confirm", title, message, confirm});
    std::lock_guard<std::mutex> lock(mutex_);
    if (confirms_.empty()) return false;
    bool answer = confirms_.front();
    confirms_.pop_front();
    return answer;
  }
  PromptAnswer build_text_prompt(const TextPrompt& prompt) override {
    record({"prompt", prompt.title, prompt.message, prompt.submit});
    std::lock_guard<std::mutex> lock(mutex_);
    // The prompt is kept even when no answer is queued, so a test can inspect the prompt that was
    // cancelled.
    last_prompt_ = prompt;
    if (prompts_.empty()) return std::nullopt;
    PromptAnswer answer = prompts_.front();
    prompts_.pop_front();
    return answer;
  }

  void answer_confirm(bool yes) {
    std::lock_guard<std::mutex> lock(mutex_);
    confirms_.push_back(yes);
  }
  void answer_prompt(PromptAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    prompts_.push_back(std::move(answer));
  }
  // Returns a copy made under the lock, so the caller never reads the vector while another thread
  // appends to it.
  std::vector<Shown> shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  TextPrompt last_prompt() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_prompt_;
  }

 private:
  void record(Shown shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(std::move(shown));
  }
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::deque<bool> confirms_;
  std::deque<PromptAnswer> prompts_;
  TextPrompt last_prompt_;
};

}  // namespace orbitkeeper::testing
