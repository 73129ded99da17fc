#include "agent/sensing/screen_text.h"

#include <algorithm>
#include <unordered_set>

#include "common/text/unicode_text.h"

namespace orbitkeeper {

namespace {

std::vector<std::u32string> split(const std::u32string& text, char32_t separator) {
  std::vector<std::u32string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// A collapsed line splits after each space that follows a sentence's end mark;
// the mark stays with the sentence before it.
std::vector<std::u32string> sentences_of(const std::u32string& line) {
  std::vector<std::u32string> sentences;
  size_t start = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    const char32_t before = line[i - 1];
    if (line[i] == U' ' && (before == U'.' || before == U'!' || before == U'?')) {
      sentences.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  sentences.push_back(line.substr(start));
  return sentences;
}

void pack_sentence(const std::u32string& sentence, size_t limit,
                   std::vector<std::u32string>& pieces) {
  std::u32string current;
  for (std::u32string word : split(sentence, U' ')) {
    if (word.empty()) continue;
    if (!current.empty() && current.size() + 1 + word.size() <= limit) {
      current += U' ';
      current += word;
      continue;
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    current.clear();
    while (word.size() > limit) {
      pieces.push_back(word.substr(0, limit));
      word.erase(0, limit);
    }
    current = std::move(word);
  }
  if (!current.empty()) pieces.push_back(std::move(current));
}

std::vector<std::u32string> chunks_of(const std::string& text, int max_chunk_chars) {
  const size_t limit = static_cast<size_t>(
      std::max(max_chunk_chars == 0 ? SCREEN_TEXT_CHUNK_CHARS : max_chunk_chars, 40));
  std::vector<std::u32string> chunks;
  std::unordered_set<std::u32string> seen;
  // Splitting at "\n" alone is enough: a "\r" before it is white space and
  // disappears when the line is collapsed and trimmed.
  for (const std::u32string& raw_line : split(decode_utf8(text), U'\n')) {
    const std::u32string line = trim(collapse_spaces(raw_line));
    if (line.empty()) continue;
    std::vector<std::u32string> pieces;
    for (const std::u32string& sentence : sentences_of(line)) pack_sentence(sentence, limit, pieces);
    for (std::u32string& piece : pieces) {
      std::u32string key = to_lower(trim(collapse_spaces(piece)));
      if (key.empty() || !seen.insert(std::move(key)).second) continue;
      chunks.push_back(std::move(piece));
    }
  }
  return chunks;
}

}  // namespace

std::vector<std::string> screen_text_chunks(const std::string& text, int max_chunk_chars) {
  std::vector<std::string> out;
  for (const std::u32string& chunk : chunks_of(text, max_chunk_chars)) {
    out.push_back(encode_utf8(chunk));
  }
  return out;
}

std::string compact_screen_text(const std::string& text, int max_chars) {
  const long limit = std::max(max_chars == 0 ? SCREEN_TEXT_MAX_CHARS : max_chars, 1);
  std::vector<std::u32string> taken;
  long used = 0;
  for (const std::u32string& chunk : chunks_of(text, SCREEN_TEXT_CHUNK_CHARS)) {
    const long separator = taken.empty() ? 0 : 1;
    const long length = static_cast<long>(chunk.size());
    if (used + separator + length <= limit) {
      taken.push_back(chunk);
      used += separator + length;
      continue;
    }
    const long room = limit - used - separator;
    if (room > 0) {
      std::u32string cut = chunk.substr(0, static_cast<size_t>(room));
      const size_t last_space = cut.rfind(U' ');
      if (last_space != std::u32string::npos) cut.erase(last_space);
      cut = trim(cut);
      if (!cut.empty()) taken.push_back(std::move(cut));
    }
    break;
  }
  std::u32string joined;
  for (const std::u32string& chunk : taken) {
    if (!joined.empty()) joined += U'\n';
    joined += chunk;
  }
  return encode_utf8(joined);
}

std::string compact_screen_text_leaving(const std::string& text, int reserve) {
  return compact_screen_text(text, SCREEN_TEXT_MAX_CHARS - reserve);
}

std::string read_screen_text(TextRecognizer& recognizer, const std::vector<Image>& displays) {
  std::string joined;
  for (size_t i = 0; i < displays.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += recognizer.ocr_text(displays[i]);
  }
  return compact_screen_text(joined);
}

}  // namespace orbitkeeper
