/*
 * Builds the "Start a Mission" prompt from the shared duration table, hands it to a DialogHost,
 * and turns the answer map back into a MissionRequest. The drop-down labels come from
 * MISSION_DURATIONS in order, so MISSION_DEFAULT_INDEX selects an entry by position, and the
 * chosen label is matched back to its seconds by text.
 */
#include "agent/tray/dialog_host.h"

namespace orbitkeeper {

// Order matters: index 3 is "2 hours" at 7200 seconds. Labels must stay distinct because the
// answer is mapped back by label.
const std::vector<std::pair<std::string, int>> MISSION_DURATIONS = {
    {"15 minutes", 900}, {"30 minutes", 1800}, {"1 hour", 3600},    {"2 hours", 7200},   {"4 hours", 14400},
    {"8 hours", 28800},  {"1 day", 86400},     {"3 days", 259200}, {"7 days", 604800},
};

namespace {
const char* const MISSION_FIELD = "What you'll be doing";
}  // namespace

std::optional<MissionRequest> prompt_mission(DialogHost& host) {
  TextPrompt prompt;
  prompt.title = "Start a Mission";
  prompt.message =
      "A block of time committed to one task. While it runs, every scan also asks whether what's on screen "
      "is plausibly in service of it. Say what you'll be doing \u2014 including the detours that still count. "
      "We'll give it a short name for you.";
  prompt.fields = {{MISSION_FIELD, "", false}};
  // Names the description field by its label, so that field gets the multi-line box whose text the
  // host trims.
  prompt.multiline = MISSION_FIELD;
  for (const auto& [label, seconds] : MISSION_DURATIONS) prompt.choices.push_back(label);
  prompt.choice_default = MISSION_DEFAULT_INDEX;
  prompt.submit = "Start";
  PromptAnswer answer = host.build_text_prompt(prompt);
  // nullopt covers cancel, close, and a host that cannot show dialogs.
  if (!answer) return std::nullopt;
  MissionRequest request;
  request.description = (*answer)[MISSION_FIELD];
  const std::string chosen = (*answer)[CHOICE_LABEL];
  for (const auto& [label, seconds] : MISSION_DURATIONS) {
    // Choosing "1 day" sets 86400. If no label matches, seconds keeps MissionRequest's default of
    // 7200.
    if (label == chosen) request.seconds = seconds;
  }
  return request;
}

}  // namespace orbitkeeper
