#include "devserver/time_limits.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "devserver/devices.h"
#include "devserver/handler.h"
#include "devserver/meter.h"
#include "devserver/rules.h"

namespace orbitkeeper::devserver {

namespace {

constexpr double SCAN_GAP_CAP = 60;
// Heads-up markers: seconds left at which a budget says it is running low.
constexpr int MARKERS[] = {300, 60};

std::string local_day(double now, int tz_offset_minutes) {
  auto t = static_cast<std::time_t>(std::floor(now)) + tz_offset_minutes * 60;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

bool matches(const Json& limit, const std::string& app, const std::string& site) {
  std::string a = lower(app), s = lower(site);
  for (const auto& x : limit["apps"]) {
    std::string want = x.get<std::string>();
    if (!a.empty() && (a == want || a == want + ".exe")) return true;
  }
  for (const auto& x : limit["sites"]) {
    std::string want = x.get<std::string>();
    if (!s.empty() && (s == want || (s.size() > want.size() &&
                                     s.compare(s.size() - want.size(), want.size(), want) == 0 &&
                                     s[s.size() - want.size() - 1] == '.')))
      return true;
  }
  return false;
}

double spent_seconds(Service& svc, int64_t account_id, int64_t rule_id, const std::string& day) {
  auto rows = svc.db.query(
      "SELECT seconds FROM budget_spend WHERE account_id = ? AND rule_id = ? AND day = ?",
      {account_id, rule_id, day});
  return rows.empty() ? 0 : rows[0].real(0);
}

}  // namespace

BudgetVerdict credit_budgets(Service& svc, const Account& a, const std::string& device_id,
                             const std::string& app, const std::string& site) {
  BudgetVerdict verdict;
  auto ctx = device_context(svc.db, a.id, device_id);
  std::string day = local_day(svc.now(), ctx.tz_offset_minutes);
  auto prev = svc.db.query("SELECT MAX(at) FROM logs WHERE account_id = ? AND device_id = ?",
                           {a.id, device_id});
  double gap = prev.empty() || prev[0].is_null(0)
                   ? 0
                   : std::clamp(svc.now() - prev[0].real(0), 0.0, SCAN_GAP_CAP);
  for (auto& r : active_rules(svc, a, device_id)) {
    const Json& limit = r.body["timeLimit"];
    if (limit.is_null() || !matches(limit, app, site)) continue;
    svc.db.run(
        "INSERT INTO budget_spend (account_id, rule_id, day, seconds) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (account_id, rule_id, day) DO UPDATE SET seconds = seconds + excluded.seconds",
        {a.id, r.id, day, gap});
    double left = limit["dailyMinutes"].get<double>() * 60 - spent_seconds(svc, a.id, r.id, day);
    if (left <= 0) {
      if (!verdict.spent_rule) {
        verdict.spent_rule = r.name();
        verdict.spent_activity = r.body["activity"].get<std::string>();
      }
      continue;
    }
    if (!verdict.limit_warning.is_null()) continue;
    // The tightest marker already passed names this heads-up.
    std::optional<int> marker;
    for (int m : MARKERS)
      if (left <= m) marker = m;
    if (marker)
      verdict.limit_warning = {{"rule", r.name()},
                               {"minutesLeft", static_cast<int64_t>(std::ceil(left / 60))},
                               {"thresholdSeconds", *marker}};
  }
  return verdict;
}

void register_time_limit_routes(httplib::Server& server, Service& svc) {
  // Still reports and other rows the agent files; still rows feed the budgets too.
  server.Post("/logs", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    LogRow row;
    row.device_id = c.device_id();
    row.status = opt_string(b, "status").value_or("CLEAN");
    row.detail = opt_string(b, "detail").value_or("");
    row.app = opt_string(b, "app").value_or("");
    row.window_title = opt_string(b, "windowTitle").value_or("");
    row.site = opt_string(b, "site").value_or("");
    bool still = opt_bool(b, "still").value_or(false);
    require_claimed_device(c.svc, a, row.device_id);
    BudgetVerdict v = credit_budgets(c.svc, a, row.device_id, row.app, row.site);
    int64_t id = insert_log(c.svc, a, row);
    return {{"ok", true}, {"id", std::to_string(id)}, {"still", still},
            {"limitWarning", v.limit_warning}};
  }));

  server.Get("/time-limits", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    auto ctx = device_context(c.svc.db, a.id, c.device_id());
    std::string day = local_day(c.svc.now(), ctx.tz_offset_minutes);
    Json limits = Json::array();
    for (auto& r : load_rules(c.svc.db, a.id)) {
      const Json& limit = r.body["timeLimit"];
      if (limit.is_null()) continue;
      double spent = spent_seconds(c.svc, a.id, r.id, day);
      limits.push_back({{"id", r.id}, {"enabled", r.enabled()}, {"ruleName", r.name()},
                        {"dailyMinutes", limit["dailyMinutes"]},
                        {"spentMinutes", static_cast<int64_t>(spent / 60)},
                        {"spentSeconds", static_cast<int64_t>(spent)},
                        {"activationSummary", activation_summary(r.body["activation"])},
                        {"activeNow", rule_active(r, ctx, c.svc.now())}});
    }
    return {{"limits", limits}};
  }));
}

}  // namespace orbitkeeper::devserver
