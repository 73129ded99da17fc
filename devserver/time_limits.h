#pragma once
// Daily time budgets. Every scan and still report from a device credits the
// time since that device's previous row (at most SCAN_GAP_CAP seconds, so a
// machine that went quiet is not billed for the silence) to each active
// budget whose apps or sites match what is in front. A budget's day is the
// device's local day, from the offset its heartbeat reports.

#include <httplib.h>

#include <optional>
#include <string>

#include "common/json.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

struct BudgetVerdict {
  Json limit_warning = nullptr;   ///< {rule, minutesLeft, thresholdSeconds} when running low
  std::optional<std::string> spent_rule;  ///< the first budget that is used up
  std::string spent_activity;
};

/// Credits the gap since the device's previous row, then judges the budgets.
/// Call before inserting the row for this scan.
BudgetVerdict credit_budgets(Service& svc, const Account& account, const std::string& device_id,
                             const std::string& app, const std::string& site);

void register_time_limit_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
