#pragma once
// Unicode helpers for the screen text and keyword code: lengths, positions and
// white space are counted in code points, never bytes.

#include <string>

namespace orbitkeeper {

/// Code points of UTF-8 text; each invalid byte becomes U+FFFD, so the rest
/// of a damaged recognition result still counts.
std::u32string decode_utf8(const std::string& text);
std::string encode_utf8(const std::u32string& text);

/// Unicode white space: the separators (Zs, Zl, Zp) and the control
/// characters tab, line feed, vertical tab, form feed, carriage return,
/// the information separators 0x1C-0x1F and next line (0x85).
bool is_space(char32_t cp);

/// Letters, digits and the underscore: the characters a word boundary sits
/// between.
bool is_word_char(char32_t cp);

/// Each code point lower-cased by its simple mapping (one code point for one,
/// so positions in the lowered text are positions in the original).
std::u32string to_lower(std::u32string text);
std::string to_lower(const std::string& text);

/// Every run of white space replaced with one space; the ends are kept.
std::u32string collapse_spaces(const std::u32string& text);

/// White space removed from both ends.
std::u32string trim(const std::u32string& text);
std::string trim(const std::string& text);

}  // namespace orbitkeeper
