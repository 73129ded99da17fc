/*
 * Converts between UTF-8 and code points with utf8proc and classifies code points as white space
 * or word characters. It also lower-cases, collapses and trims text. The std::string overloads
 * decode, work on code points and re-encode. So invalid input bytes come back as U+FFFD after any
 * of them.
 */
#include "common/text/unicode_text.h"

#include <utf8proc.h>

namespace orbitkeeper {

std::u32string decode_utf8(const std::string& text) {
  std::u32string out;
  // The byte count is an upper bound on the number of code points, so one reservation suffices.
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t pos = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes + pos, size - pos, &cp);
    // utf8proc_iterate reports an invalid sequence with a non-positive length. Skipping one byte
    // at a time turns a single stray byte between two letters into three code points, not a lost
    // tail.
    if (used <= 0) {
      out.push_back(U'\uFFFD');
      pos += 1;
    } else {
      out.push_back(static_cast<char32_t>(cp));
      pos += used;
    }
  }
  return out;
}

std::string encode_utf8(const std::u32string& text) {
  std::string out;
  // This reservation is only a lower bound, since each code point takes one to four bytes.
  out.reserve(text.size());
  utf8proc_uint8_t buffer[4];
  for (char32_t cp : text) {
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  return out;
}

bool is_space(char32_t cp) {
  // ASCII and next line are settled by the explicit ranges. 0x85 is listed because its category is
  // a control, not a separator, so the category switch would miss it.
  if ((cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85) return true;
  if (cp < 0x80) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool is_word_char(char32_t cp) {
  if (cp == U'_') return true;
  // Letters of every case, and decimal, letter and other numbers, count as word characters; marks
  // and punctuation do not.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

std::u32string to_lower(std::u32string text) {
  for (char32_t& cp : text) {
    // utf8proc_tolower maps one code point to one, so the length and every index stay the same.
    cp = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  }
  return text;
}

std::string to_lower(const std::string& text) {
  return encode_utf8(to_lower(decode_utf8(text)));
}

std::u32string collapse_spaces(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  bool in_space = false;
  for (char32_t cp : text) {
    if (is_space(cp)) {
      // A run of mixed white space, such as a tab then two spaces, becomes one U+0020.
      if (!in_space) out.push_back(U' ');
      in_space = true;
    } else {
      out.push_back(cp);
      in_space = false;
    }
  }
  return out;
}

std::u32string trim(const std::u32string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string trim(const std::string& text) {
  return encode_utf8(trim(decode_utf8(text)));
}

}  // namespace orbitkeeper
