#include "agent/sensing/keyword_list.h"

#include <algorithm>

#include "common/text/unicode_text.h"

namespace orbitkeeper {

KeywordList KeywordList::from_defaults(std::vector<std::string> terms) {
  KeywordList list;
  list.default_terms = std::move(terms);
  list.matchers = compile_matchers(list.default_terms);
  return list;
}

bool KeywordList::apply_sync(const KeywordSync& sync, const LogFn& log) {
  if (synced_from_server && sync.keywords == custom_terms) return false;
  synced_from_server = true;
  custom_terms = sync.keywords;
  matchers = compile_matchers(custom_terms);
  rule_of_keyword = sync.rule_of_keyword;
  if (log) log("Rules synced: " + std::to_string(custom_terms.size()) + " active keyword(s).");
  return true;
}

void KeywordList::maybe_refresh(double now, double refresh_seconds, const KeywordFetch& fetch,
                                const LogFn& log) {
  if (now - last_blocklist_fetch < std::min(refresh_seconds, 60.0)) return;
  last_blocklist_fetch = now;
  if (!fetch) return;
  if (std::optional<KeywordSync> sync = fetch()) apply_sync(*sync, log);
}

std::optional<std::string> KeywordList::rule_of(const std::string& hit) const {
  if (auto it = rule_of_keyword.find(to_lower(hit)); it != rule_of_keyword.end()) {
    return it->second;
  }
  if (auto it = rule_of_keyword.find(hit); it != rule_of_keyword.end()) return it->second;
  return std::nullopt;
}

}  // namespace orbitkeeper
