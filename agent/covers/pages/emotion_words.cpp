#include "agent/covers/pages/emotion_words.h"

#include <algorithm>

#include "agent/sensing/unicode_text.h"

namespace orbitkeeper {

namespace {

std::u32string cut(std::u32string text, std::size_t max_chars) {
  if (text.size() > max_chars) text.resize(max_chars);
  return text;
}

}  // namespace

std::vector<std::string> clean_emotion_list(const Json& words) {
  std::vector<std::string> picked;
  if (words.is_null()) return picked;
  const Json list = words.is_array() ? words : Json::array({words});
  for (const Json& item : list) {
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
