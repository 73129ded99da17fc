// Blocked-domain visits: about once a second the browser tab in front is
// compared with the account's blocked hosts; each visit to one is reported
// once, under one event id however often the report has to be retried, and
// covered once.

#include "agent/domain_visit_record.h"

#include "agent/monitor/monitor.h"
#include "common/paths.h"

namespace orbitkeeper {

bool Monitor::check_domain_visit() {
  std::optional<std::string> token = server.token();
  // A claimed lock is weighed by the scans, which capture the screen; a
  // check every second only follows their last verdict.
  if (!token || lock_believed(lock_signals(), [this] { return claimed_lock_still_; })) return false;
  maybe_refresh_blocklist();
  // A list the service has not confirmed for two minutes may block a site the
  // user has since been allowed, or miss one just added: wait for a fresh one.
  if (!server.domain_rules_at ||
      clock_->monotonic() - *server.domain_rules_at > DOMAIN_RULES_MAX_AGE) {
    return false;
  }

  FrontWindow front = sensing_.foreground ? sensing_.foreground->front_context() : FrontWindow{};
  std::string host = foreground_site(front);
  if (!domain_visits) {
    domain_visits = std::make_unique<DomainVisits>(domain_visit_path(), clock_, log_);
  }
  std::optional<PendingDomainReport> pending =
      domain_visits->observe(front.app, host, server.domain_rules, visit_account_key(token));
  if (!pending) return blocked_domain_rule(server.domain_rules, host) != nullptr;

  const std::string hostname = json_string(pending->event, "hostname").value_or(host);
  const std::string reason = "Blocked website: " + hostname;
  DomainAttempt attempt = server.report_blocked_domain(pending->event);
  if (attempt.outcome == DomainAttempt::Outcome::Refused) {
    domain_visits->finish();
    return true;
  }
  if (attempt.outcome == DomainAttempt::Outcome::Taken) {
    domain_visits->finish();
    const DomainVerdict& reply = *attempt.reply;
    if (reply.replay) return true;
    note_mission(reply);
    if (covers_.serve_break()) return true;
    // The cover raised while the report was undelivered stands for this one.
    if (domain_visits->covered()) return true;
    covers_.trigger_cooldown(reason, "block", reply.rule, std::nullopt, hostname, reply.id, nullptr,
                             reply.cooldown_seconds);
    return true;
  }
  // Undelivered (the client logged why): cover once now, and send the same
  // event again on the next check until the service answers.
  if (!domain_visits->covered()) {
    domain_visits->mark_covered();
    covers_.trigger_cooldown(reason, "block", json_string(pending->rule, "name"), std::nullopt,
                             hostname, std::nullopt, nullptr, UNDELIVERED_DOMAIN_COVER_SECONDS);
  }
  return true;
}

}  // namespace orbitkeeper
