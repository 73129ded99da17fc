/*
 * Reads request fields by one rule: an absent key and a JSON null both read as absent, and any
 * other value of the wrong type is refused with a 400 naming the key. The need_ readers build on
 * the opt_ ones and also refuse absence. Text lengths are counted in UTF-8 code points by skipping
 * continuation bytes, and cutting uses the same count so that it stops only at the start of a
 * character.
 */
#include "devserver/fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orbitkeeper::devserver {

std::string need_string(const Json& obj, const std::string& key) {
  auto v = opt_string(obj, key);
  if (!v) throw ApiError(400, "`" + key + "` must be a text");
  return *v;
}

std::optional<std::string> opt_string(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, "`" + key + "` must be a text");
  return it->get<std::string>();
}

double need_number(const Json& obj, const std::string& key) {
  auto v = opt_number(obj, key);
  if (!v) throw ApiError(400, "`" + key + "` must be a number");
  return *v;
}

std::optional<double> opt_number(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw ApiError(400, "`" + key + "` must be a number");
  double v = it->get<double>();
  if (!std::isfinite(v)) throw ApiError(400, "`" + key + "` must be a finite number");
  return v;
}

std::optional<bool> opt_bool(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ApiError(400, "`" + key + "` must be true or false");
  return it->get<bool>();
}

std::optional<int> opt_int(const Json& obj, const std::string& key, int lo, int hi) {
  auto v = opt_number(obj, key);
  if (!v) return std::nullopt;
  // The range check runs on the double before the cast, so the cast never overflows, and fractions
  // are dropped: 2.7 with a range of 0 to 5 gives 2.
  if (*v < lo || *v > hi) throw ApiError(400, "`" + key + "` is out of range");
  return static_cast<int>(*v);
}

std::vector<std::string> opt_string_list(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_array()) throw ApiError(400, "`" + key + "` must be a list of texts");
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) throw ApiError(400, "`" + key + "` must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Counts lead bytes only, so é, two bytes in UTF-8, counts as 1.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;  // every byte but continuation bytes
  return n;
}

std::string cut_chars(const std::string& text, size_t max_chars) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Stops at the lead byte of character max_chars+1: for "aéb" with max 2, i reaches 3 at "b",
    // so "aé" is returned; with max 0 any non-empty text gives "".
    if (seen++ == max_chars) return text.substr(0, i);
  }
  return text;
}

void check_chars(const std::string& text, size_t max_chars, const std::string& field) {
  if (char_count(text) > max_chars)
    throw ApiError(400, "`" + field + "` is longer than " + std::to_string(max_chars) + " characters");
}

std::string lower(std::string text) {
  // Works byte by byte through unsigned char, so a byte above 127 never reaches tolower as a
  // negative value.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace orbitkeeper::devserver
