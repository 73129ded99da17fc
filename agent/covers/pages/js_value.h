#pragma once
// Values placed inside a page's script. The shield's bridge is getting its own
// js_str with the same rule; this copy serves the page builders until the two
// are merged into one.

#include <optional>
#include <string>

#include "common/json.h"

namespace orbitkeeper {

/// The value's JSON encoding (ASCII, invalid UTF-8 replaced) with every "<"
/// written as \u003c, so that no value can close the script element early.
inline std::string js_literal(const Json& value) {
  std::string out;
  for (char c : dump_ascii(value)) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

/// An optional text: its literal, or null.
inline std::string js_literal(const std::optional<std::string>& value) {
  return value ? js_literal(Json(*value)) : std::string("null");
}

}  // namespace orbitkeeper
