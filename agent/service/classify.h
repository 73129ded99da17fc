#pragma once
// What the classification requests carry besides the text or the picture, and
// how the client has the screen text shortened.

#include <functional>
#include <optional>
#include <string>

namespace orbitkeeper {

/// Characters the triage leaves free under the screen text's cap for the
/// line vocabulary's marker line.
inline constexpr int VOCAB_MARKER_ROOM = 80;

/// Compacts screen text to its cap less reserve characters. The compaction is
/// the screen text's own; the client is handed it rather than reaching into
/// the sensing for it.
using TextCompactor = std::function<std::string(const std::string& text, int reserve)>;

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
