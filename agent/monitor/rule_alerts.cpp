#include "agent/monitor/rule_alerts.h"

#include "agent/monitor/monitor.h"
#include "agent/notifications/notifier.h"
#include "common/text/unicode_text.h"
#include "common/json_text.h"

namespace orbitkeeper {

std::vector<RuleAlertBanner> rule_alert_banners(const Json& reply,
                                                const std::optional<std::string>& base_url) {
  std::vector<RuleAlertBanner> banners;
  if (!reply.is_object()) return banners;
  auto alerts = reply.find("ruleAlerts");
  if (alerts == reply.end() || !alerts->is_array()) return banners;
  for (const Json& alert : *alerts) {
    if (!alert.is_object()) continue;
    std::string title = trim(json_text(alert, "title"));
    if (title.empty()) continue;
    std::string identifier = json_text(alert, "id");
    if (identifier.empty()) {
      identifier = "rule-" + json_text(alert, "ruleId") + "-" + json_text(alert, "state");
    }
    banners.push_back({title, json_text(alert, "body"), identifier,
                       desktop_url(base_url, json_text(alert, "link"), std::nullopt)});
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
