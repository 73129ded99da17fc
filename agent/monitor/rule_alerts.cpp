#include "agent/monitor/rule_alerts.h"

#include "agent/monitor/monitor.h"
#include "agent/platform/notifier.h"
#include "agent/sensing/unicode_text.h"

namespace orbitkeeper {

namespace {

// A field in its text form: text as it is, other values as JSON, absent or
// null as empty.
std::string text_of(const Json& alert, const char* key) {
  auto it = alert.find(key);
  if (it == alert.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

std::vector<RuleAlertBanner> rule_alert_banners(const Json& reply,
                                                const std::optional<std::string>& base_url) {
  std::vector<RuleAlertBanner> banners;
  if (!reply.is_object()) return banners;
  auto alerts = reply.find("ruleAlerts");
  if (alerts == reply.end() || !alerts->is_array()) return banners;
  for (const Json& alert : *alerts) {
    if (!alert.is_object()) continue;
    std::string title = trim(text_of(alert, "title"));
    if (title.empty()) continue;
    std::string identifier = text_of(alert, "id");
    if (identifier.empty()) {
      identifier = "rule-" + text_of(alert, "ruleId") + "-" + text_of(alert, "state");
    }
    banners.push_back({title, text_of(alert, "body"), identifier,
                       desktop_url(base_url, text_of(alert, "link"), std::nullopt)});
  }
  return banners;
}

void Monitor::note_rule_alerts(const Json& reply) {
  for (const RuleAlertBanner& banner : rule_alert_banners(reply, server.base_url)) {
    // deliver logs why a notification failed; this line says which alert
    // it was, and the remaining alerts still go out.
    if (!deliver(notifier_.get(), banner.title, banner.body, banner.identifier, banner.url, log_) &&
        notifier_ && notifier_->available()) {
      log("rule alert not shown (continuing): " + banner.identifier);
    }
  }
}

}  // namespace orbitkeeper
