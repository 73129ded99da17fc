#pragma once
// What the classification requests carry besides the text or the picture.

#include <optional>
#include <string>

#include "agent/sensing/screen_text.h"
#include "common/json.h"

namespace orbitkeeper {

/// The triage's text cap, leaving room for the vocabulary's marker line.
inline constexpr int TRIAGE_TEXT_MAX_CHARS = SCREEN_TEXT_MAX_CHARS - 80;

/// The screen a judgement is asked about: foreground application, window
/// title and browser site (each may be empty), and after a keyword hit the
/// keyword, its rule and the text around it.
struct ClassifyContext {
  std::string app;
  std::string title;
  std::string site;
  std::optional<std::string> rule;
  std::optional<std::string> keyword;
  std::optional<std::string> keyword_context;
};

}  // namespace orbitkeeper
