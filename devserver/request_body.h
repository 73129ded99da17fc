#pragma once
// Turning a request body into JSON, without sockets, so that the parsing every
// endpoint relies on can be driven directly (by a fuzz target, for one).
//
// Nesting is capped by a cheap scan before parsing: the parser itself copes
// with any depth, but serialising, comparing and destroying a deeply nested
// value recurse once per level, and a body of a few hundred thousand brackets
// would run the stack out long after it was accepted.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace orbitkeeper::devserver {

/// Deepest nesting of arrays and objects a request body may have.
inline constexpr int BODY_NESTING_MAX = 64;

/// Whether the brackets of text (those outside strings) nest at most max_depth deep.
/// Stops at the first level too deep; never parses.
bool nesting_within(std::string_view text, int max_depth = BODY_NESTING_MAX);

/// A parsed body, or why it was refused.
struct ParsedBody {
  std::optional<Json> json;  ///< a JSON object when the body was accepted
  std::string error;         ///< set when it was not
};

/// Parses a request body into a JSON object. An empty (or all-blank) body is {}.
/// Refuses text nested deeper than BODY_NESTING_MAX, text that is not JSON, and
/// JSON that is not an object. Never throws.
ParsedBody parse_request_body(std::string_view body);

}  // namespace orbitkeeper::devserver
