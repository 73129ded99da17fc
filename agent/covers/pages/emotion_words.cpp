/*
 * Holds the micro-response table and the cleaning of check-in input. Selections and notes are
 * decoded to UTF-32 so that trimming and cutting count characters, then encoded back to UTF-8.
 * micro_responses_json turns the table into an object for the page script.
 */
#include "agent/covers/pages/emotion_words.h"

#include <algorithm>

#include "common/text/unicode_text.h"

namespace orbitkeeper {

namespace {

// Cuts by code points, so a multibyte UTF-8 character is never split; a text of 24 characters or
// fewer comes back unchanged.
std::u32string cut(std::u32string text, std::size_t max_chars) {
  if (text.size() > max_chars) text.resize(max_chars);
  return text;
}

}  // namespace

// Ten chip words plus the MICRO_RESPONSE_CUSTOM entry. Six of the sixteen chips (happy, excited,
// tranquil, neutral, scared, regretful) have no line of their own.
const std::array<MicroResponse, 11> MICRO_RESPONSES = {{
    {"tired", "You will be more effective with proper rest. Resting or sleeping supercharges what comes next."},
    {"bored", "The world is full of opportunity and has something for everyone. Find what excites you."},
    {"lonely", "Human connection is as necessary as food and water. You will have healthier, happier thoughts "
               "after speaking with someone."},
    {"overwhelmed", "All you can control is what you do right now. Focus on the planting, forget about the "
                    "harvest."},
    {"stressed", "Nothing really exists outside of this moment. Forget the past and future, be here."},
    {"sad", "Sadness is natural and meaningful. Talk with someone or go outside. The world is still spinning."},
    {"angry", "You can only control yourself, learn and move on. This will not matter soon."},
    {"hungry", "Go eat. We function better when full with healthy food."},
    {"content", "Good. Stay with it."},
    {"focused", "Then go do the thing. This isn't it."},
    {MICRO_RESPONSE_CUSTOM, "Named. That's the skill. Let it pass."},
}};

Json micro_responses_json() {
  Json lines = Json::object();
  for (const MicroResponse& response : MICRO_RESPONSES) {
    lines[std::string(response.word)] = std::string(response.line);
  }
  return lines;
}

std::vector<std::string> clean_emotion_list(const Json& words) {
  std::vector<std::string> picked;
  if (words.is_null()) return picked;
  const Json list = words.is_array() ? words : Json::array({words});
  for (const Json& item : list) {
    // The cap is checked before each item, so skipped items do not count toward it. ["Sad", " sad
    // ", 5, "", "tired"] gives ["sad", "tired"]. The second trim removes a space the cut can leave
    // at the end.
    if (picked.size() == EMOTION_MAX_PICKED) break;
    if (!item.is_string()) continue;
    std::u32string word = trim(cut(to_lower(trim(decode_utf8(item.get<std::string>()))),
                                   EMOTION_CUSTOM_MAX_CHARS));
    if (word.empty()) continue;
    std::string text = encode_utf8(word);
    if (std::find(picked.begin(), picked.end(), text) == picked.end()) picked.push_back(text);
  }
  return picked;
}

std::string clean_emotion_note(const std::string& note) {
  return encode_utf8(cut(trim(decode_utf8(note)), EMOTION_NOTE_MAX_CHARS));
}

}  // namespace orbitkeeper
