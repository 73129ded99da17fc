#include "agent/monitor/rule_alerts.h"

#include "agent/monitor/monitor.h"
#include "agent/notifications/notifier.h"
#include "common/text/unicode_text.h"

namespace orbitkeeper {

std::vector<RuleAlertBanner> rule_alert_banners(const std::vector<RuleAlert>& alerts,
                                                const std::optional<std::string>& base_url) {
  std::vector<RuleAlertBanner> banners;
  for (const RuleAlert& alert : alerts) {
    std::string title = trim(alert.title);
    if (title.empty()) continue;
    std::string identifier = alert.id;
    if (identifier.empty()) identifier = "rule-" + alert.rule_id + "-" + alert.state;
    banners.push_back({title, alert.body, identifier,
                       desktop_url(base_url, alert.link, std::nullopt)});
  }
  return banners;
}

void Monitor::note_rule_alerts(const ReplyNews& reply) {
  for (const RuleAlertBanner& banner : rule_alert_banners(reply.rule_alerts, server.base_url)) {
    // deliver logs why a notification failed; this line says which alert
    // it was, and the remaining alerts still go out.
    if (!deliver(notifier_.get(), banner.title, banner.body, banner.identifier, banner.url, log_) &&
        notifier_ && notifier_->available()) {
      log("rule alert not shown (continuing): " + banner.identifier);
    }
  }
}

}  // namespace orbitkeeper
