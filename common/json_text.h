#pragma once
// JSON values read as text, for messages and replies whose fields may come as
// text, numbers or anything else.

#include <string>

#include "common/json.h"

namespace orbitkeeper {

/// A value as text: text as it is, null as empty, anything else its JSON form
/// (dump_ascii).
std::string json_text(const Json& value);

/// json_text of obj's member key; absent (or obj not an object) is empty.
std::string json_text(const Json& obj, const std::string& key);

}  // namespace orbitkeeper
