/*
 * Renders JSON values as plain text: strings without quotes, null or missing members as empty, and
 * anything else as compact ASCII JSON.
 */
#include "common/json_text.h"

namespace orbitkeeper {

std::string json_text(const Json& value) {
  if (value.is_null()) return {};
  return value.is_string() ? value.get<std::string>() : dump_ascii(value);
}

std::string json_text(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it == obj.end() ? std::string() : json_text(*it);
}

}  // namespace orbitkeeper
