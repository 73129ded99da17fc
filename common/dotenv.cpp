/*
 * Parses .env text line by line into name and value pairs. Outside a frozen build, the pairs come
 * from the .env file beside the resource folder and are passed to set_environment_default.
 */
#include "common/dotenv.h"

#include <cctype>
#include <sstream>

#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"

namespace orbitkeeper {

namespace {

std::string strip(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A name is letters, digits and underscores and must not start with a digit, so lines such as
// "1KEY=x" or "MY-KEY=x" are dropped.
bool valid_name(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_dotenv(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = strip(line);
    if (line.empty() || line[0] == '#') continue;
    // The prefix is stripped before the '=' search, so "export KEY = 'a b'" yields the name KEY
    // and the value a b.
    if (line.rfind("export ", 0) == 0) line = strip(line.substr(7));
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = strip(line.substr(0, equals));
    std::string value = strip(line.substr(equals + 1));
    if (!valid_name(name)) continue;
    // Only one matching outer pair is removed, and nothing inside is unescaped. A lone quote
    // character stays as it is, because the value must be at least two characters long.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    pairs.emplace_back(name, value);
  }
  return pairs;
}

void load_dotenv_for_development() {
  if (FROZEN) return;
  auto text = read_text_file(resource_dir().parent_path() / ".env");
  if (!text) return;
  for (const auto& [name, value] : parse_dotenv(*text)) set_environment_default(name, value);
}

}  // namespace orbitkeeper
