#pragma once
// Reading the fields of a JSON map the way every write of the service does:
// a wrong type or length is refused as a 400 that names the field. The
// settings, the rules and the endpoints all check what they store with these.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace orbitkeeper::devserver {

/// A refusal with its status; `extra` fields join the `error` text in the body.
struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message, Json extra = Json::object())
      : std::runtime_error(message), status(status), extra(std::move(extra)) {}
  int status;
  Json extra;
};

/// Field readers that refuse a wrong type with 400, naming the field.
std::string need_string(const Json& obj, const std::string& key);
std::optional<std::string> opt_string(const Json& obj, const std::string& key);
double need_number(const Json& obj, const std::string& key);
std::optional<double> opt_number(const Json& obj, const std::string& key);
std::optional<bool> opt_bool(const Json& obj, const std::string& key);
/// A number from lo to hi, taken as a whole number (absent or null → nullopt).
std::optional<int> opt_int(const Json& obj, const std::string& key, int lo, int hi);
/// A list of strings (absent or null → empty).
std::vector<std::string> opt_string_list(const Json& obj, const std::string& key);

/// Length of UTF-8 text in characters (code points), the unit every length limit uses.
size_t char_count(std::string_view text);
/// The first max_chars characters of text (never splits a character).
std::string cut_chars(const std::string& text, size_t max_chars);
/// 400 naming the field when text is longer than max_chars characters.
void check_chars(const std::string& text, size_t max_chars, const std::string& field);

/// Lower-cased ASCII copy.
std::string lower(std::string text);

}  // namespace orbitkeeper::devserver
