#pragma once
// Rule-change alerts: the service tells the device when a rule was switched
// on, off or changed, and the agent shows each as a desktop notification.

#include <optional>
#include <string>
#include <vector>

#include "agent/service/service_replies.h"

namespace orbitkeeper {

struct RuleAlertBanner {
  std::string title;  ///< trimmed, never empty
  std::string body;
  std::string identifier;  ///< the alert's id, else "rule-{ruleId}-{state}"
  std::optional<std::string> url;  ///< the dashboard link; nullopt without a base URL
};

/// The banners of a reply's rule alerts: one per alert with a title that is
/// not blank once trimmed; the others are skipped.
std::vector<RuleAlertBanner> rule_alert_banners(const std::vector<RuleAlert>& alerts,
                                                const std::optional<std::string>& base_url);

}  // namespace orbitkeeper
