#pragma once
// The tray's small dialogs: one at a time, kept above everything, dark, and
// answered on the asking thread while the toolkit's loop keeps running. The
// toolkit lives in the operating system's adapter; a host that cannot show
// dialogs answers every question with "no".

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbitkeeper {

/// The dialogs' palette.
inline constexpr const char* DIALOG_BG = "#000000";
inline constexpr const char* DIALOG_PANEL = "#131313";
inline constexpr const char* DIALOG_EDGE = "#3a3a3a";
inline constexpr const char* DIALOG_INK = "#f2f2f2";
inline constexpr const char* DIALOG_MUTED = "#9b9b9b";
inline constexpr const char* DIALOG_ACCENT = "#9db8ff";
inline constexpr const char* DIALOG_ACCENT_BRIGHT = "#b6c9ff";

/// Label of the drop-down a prompt with choices gets; its key in the result.
inline constexpr const char* CHOICE_LABEL = "For how long";

struct PromptField {
  std::string label;
  std::string default_text;
  bool masked = false;
};

struct TextPrompt {
  std::string title;
  std::string message;
  std::vector<PromptField> fields;
  std::string submit = "OK";
  std::string cancel = "Cancel";  ///< empty: no cancel button
  std::string multiline;          ///< label of the one field with a multi-line box, if any
  std::vector<std::string> choices;
  size_t choice_default = 0;
};

/// Field label to text entered (the multi-line box's text trimmed), plus the
/// chosen entry under CHOICE_LABEL; nullopt when cancelled or closed.
using PromptAnswer = std::optional<std::map<std::string, std::string>>;

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  /// One message and "OK"; returns when the dialog is closed. Blocks the
  /// calling thread, which must not be the toolkit's.
  virtual void show_info(const std::string& title, const std::string& message) = 0;
  /// "Cancel" and the confirming button; true only when that was pressed.
  virtual bool ask_confirm(const std::string& title, const std::string& message,
                           const std::string& confirm = "OK") = 0;
  /// The prompt's answer, or nullopt when cancelled, closed or unavailable.
  virtual PromptAnswer build_text_prompt(const TextPrompt& prompt) = 0;
};

/// The mission lengths offered, in order, with their seconds.
extern const std::vector<std::pair<std::string, int>> MISSION_DURATIONS;
/// "2 hours".
inline constexpr size_t MISSION_DEFAULT_INDEX = 3;

struct MissionRequest {
  std::string description;
  int seconds = 7200;
};

/// "Start a Mission": what the user will be doing and for how long.
std::optional<MissionRequest> prompt_mission(DialogHost& host);

}  // namespace orbitkeeper
