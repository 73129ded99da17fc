#pragma once
// Seeding from a JSON file: accounts with their settings and sample rules.
//
// {"accounts": [{"email": ..., "deviceLimit": 3, "moderator": false,
//                "settings": {...}, "meter": {...}, "rules": [...]}]}
// Every seeded account's password is the demo password, set again at every
// start so the printed one always works; rules are seeded only into a new account,
// so a persistent database keeps the rules changed since.

#include <string>
#include <vector>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

/// Applies the seed file; returns the seeded e-mail addresses. Throws std::runtime_error
/// when the file cannot be read or is malformed.
std::vector<std::string> apply_seed(Service& svc, const std::string& path);

}  // namespace orbitkeeper::devserver
