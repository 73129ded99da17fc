/*
 * Checks the nesting depth with a scan of the raw text before handing a request body to
 * parse_json. The result reports either an object or the reason it was refused. A blank body is an
 * empty object.
 */
#include "devserver/request_body.h"

namespace orbitkeeper::devserver {

bool nesting_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // A backslash inside a string makes the next character literal, so an escaped quote does not
      // end the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        // The scan stops at the first opener past the limit. With a limit of 64, the 65th open
        // bracket returns false without reading further.
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // Unbalanced closers are the parser's to refuse; they never deepen anything.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

ParsedBody parse_request_body(std::string_view body) {
  // A body made only of blanks is accepted as an empty object and is never parsed.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return {Json::object(), ""};
  if (!nesting_within(body))
    return {std::nullopt, "body nests deeper than " + std::to_string(BODY_NESTING_MAX) + " levels"};
  auto parsed = parse_json(std::string(body));
  if (!parsed) return {std::nullopt, "body is not JSON"};
  if (!parsed->is_object()) return {std::nullopt, "body must be a JSON object"};
  return {std::move(parsed), ""};
}

}  // namespace orbitkeeper::devserver
