#include "agent/service/server_client.h"

namespace orbitkeeper {

std::optional<BreakNews> ServerClient::fetch_break() {
  std::optional<Json> reply = send_for_object(endpoints::FETCH_BREAK, std::nullopt);
  if (!reply) return std::nullopt;
  return decode_break_news(*reply);
}

std::optional<KeywordSync> ServerClient::fetch_custom_keywords() {
  std::optional<Json> reply = send_for_object(endpoints::BLOCKLIST, std::nullopt);
  if (!reply) return std::nullopt;

  // The domain rules are taken before the keywords are read, so a bad keyword
  // entry still leaves the domain check with a fresh list.
  auto rules = reply->find("domainRules");
  domain_rules = rules != reply->end() && rules->is_array() ? *rules : Json::array();
  domain_rules_at = clock_->monotonic();

  KeywordSync sync;
  auto keywords = reply->find("keywords");
  if (keywords == reply->end() || keywords->is_null()) return sync;
  if (!keywords->is_array()) {
    log_line(std::string(endpoints::BLOCKLIST.failure) + "keywords is not a list");
    return std::nullopt;
  }
  for (const Json& entry : *keywords) {
    std::optional<std::string> keyword = json_string(entry, "keyword");
    if (!keyword) {
      log_line(std::string(endpoints::BLOCKLIST.failure) + "an entry has no keyword");
      return std::nullopt;
    }
    sync.keywords.push_back(*keyword);
    if (std::optional<std::string> rule = json_string(entry, "rule")) {
      sync.rule_of_keyword[*keyword] = *rule;
    }
  }
  return sync;
}

}  // namespace orbitkeeper
