#pragma once
// Request bodies send their keys even when there is no value: null then.

#include <optional>

#include "common/json.h"

namespace orbitkeeper {

template <typename T>
Json nullable(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace orbitkeeper
