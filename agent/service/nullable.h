#pragma once
// Where the service tells "absent" from "null". Request bodies send their keys
// even when there is no value: null then. Replies whose keys mean "no news"
// when absent but "none" when null decode into a Nullable.

#include <optional>

#include "common/json.h"

namespace orbitkeeper {

template <typename T>
Json nullable(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

/// nullopt: the key was absent (nothing changes); an empty inner value: the
/// key was null (whatever it names is over); else the value.
template <typename T>
using Nullable = std::optional<std::optional<T>>;

}  // namespace orbitkeeper
