#pragma once
// Standard Base64 with padding and without line breaks.

#include <string>

namespace orbitkeeper {

std::string base64_encode(const std::string& bytes);

}  // namespace orbitkeeper
