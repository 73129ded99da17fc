#pragma once
// The check-in vocabulary: the feeling words the pages offer, the limits on a
// selection and a note, and the cleaning every selection gets before it is
// sent to the service.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace orbitkeeper {

/// The offered words, in display order.
inline constexpr std::array<std::string_view, 16> EMOTION_CHIPS = {
    "happy", "excited", "content", "tranquil", "focused", "neutral", "hungry", "tired",
    "bored", "lonely", "stressed", "overwhelmed", "sad", "angry", "scared", "regretful"};
/// The longest word kept, in characters; longer words are cut.
inline constexpr std::size_t EMOTION_CUSTOM_MAX_CHARS = 24;
/// The most words one selection holds.
inline constexpr std::size_t EMOTION_MAX_PICKED = 6;
/// The longest note kept, in characters.
inline constexpr std::size_t EMOTION_NOTE_MAX_CHARS = 2000;

/// A quiet line a cover shows when a word is tapped on.
struct MicroResponse {
  std::string_view word;
  std::string_view line;
};

/// The key of the line for every word without its own: custom words and the
/// chips that have none.
inline constexpr std::string_view MICRO_RESPONSE_CUSTOM = "_custom";

/// The micro-responses, the MICRO_RESPONSE_CUSTOM line among them.
extern const std::array<MicroResponse, 11> MICRO_RESPONSES;

/// MICRO_RESPONSES as a JSON object from word to line, for a page's script.
Json micro_responses_json();

/// A selection as it goes on the wire: absent or null is empty, a single text
/// is a one-word list; each text item is trimmed, lower-cased, cut to 24
/// characters and trimmed again; empty, repeated and non-text items are
/// skipped; at most the first six words are kept.
std::vector<std::string> clean_emotion_list(const Json& words);

/// A note trimmed and cut to EMOTION_NOTE_MAX_CHARS characters.
std::string clean_emotion_note(const std::string& note);

}  // namespace orbitkeeper
