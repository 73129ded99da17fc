/*
 * Works out what the tray shows from the scan loop's liveness and the service's rules JSON. Health
 * and restart both measure silence from baseline, the later of the last scan (or the start time)
 * and the floor. The rule helpers keep only enabled objects, and humanize_remaining turns a
 * seconds value into a short text.
 */
#include "agent/tray/tray_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orbitkeeper {

namespace {

// Example: last_scan 100 and floor 250 give 250, so silence before the floor is not counted.
double baseline(const ScanLiveness& monitor) {
  double base = monitor.last_scan.value_or(monitor.started_at);
  if (monitor.floor) base = std::max(base, *monitor.floor);
  return base;
}

std::string rule_name(const Json& rule) {
  auto name = json_string(rule, "name");
  return name && !name->empty() ? *name : "Rule";
}

bool enabled(const Json& rule) { return json_bool(rule, "enabled") == true; }

}  // namespace

std::string scan_health_state(const ScanLiveness& monitor, double now) {
  // The checks run in order: not attached, then blocking (which wins even when silent), then
  // staleness, and only then whether a first scan has happened.
  if (!monitor.attached) return "starting";
  if (monitor.blocking) return "protected";
  if (now - baseline(monitor) > SCAN_HEALTH_STALE_SECONDS) return "stalled";
  return monitor.last_scan ? "healthy" : "starting";
}

bool scan_health_should_restart(const ScanLiveness& monitor, bool managed, double now) {
  // No restart unless managed, attached and not blocking; it uses its own threshold,
  // SCAN_HEALTH_RESTART_SECONDS.
  if (!managed || !monitor.attached || monitor.blocking) return false;
  return now - baseline(monitor) > SCAN_HEALTH_RESTART_SECONDS;
}

std::vector<std::string> active_rule_names_here(const Json& rules) {
  std::vector<std::string> names;
  if (!rules.is_array()) return names;
  for (const auto& rule : rules) {
    // "enabled" must also be a boolean true.
    if (!rule.is_object() || !enabled(rule)) continue;
    // Only a boolean true counts: "true" as text or 1 is not a yes.
    if (json_bool(rule, "activeNow") == true) names.push_back(rule_name(rule));
  }
  return names;
}

std::vector<ScopedRule> scoped_rules_of(const Json& rules) {
  std::vector<ScopedRule> scoped;
  if (!rules.is_array()) return scoped;
  for (const auto& rule : rules) {
    if (!rule.is_object() || !enabled(rule)) continue;
    auto activation = rule.find("activation");
    if (activation == rule.end() || !activation->is_object()) continue;
    auto qualifiers = activation->find("qualifiers");
    // A rule counts as scoped only when activation.qualifiers is a non-empty array.
    if (qualifiers == activation->end() || !qualifiers->is_array() || qualifiers->empty()) continue;
    std::string id;
    if (auto text = json_string(rule, "id")) id = *text;
    else if (rule.contains("id") && rule["id"].is_number()) id = rule["id"].dump();
    scoped.push_back({id, rule_name(rule)});
  }
  return scoped;
}

std::string humanize_remaining(const Json& seconds) {
  double value = seconds.is_number() ? seconds.get<double>() : 0;
  // Non-numbers, negatives, zero and NaN give "0s left"; fractions are truncated.
  long long s = std::isfinite(value) && value > 0 ? static_cast<long long>(value) : 0;
  char text[64];
  // Examples: 90061 gives "1d 1h left", 3660 gives "1h 01m left", 125 gives "2m left".
  if (s >= 86400) {
    std::snprintf(text, sizeof text, "%lldd %lldh left", s / 86400, s % 86400 / 3600);
  } else if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lldh %02lldm left", s / 3600, s % 3600 / 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%lldm left", s / 60);
  } else {
    std::snprintf(text, sizeof text, "%llds left", s);
  }
  return text;
}

}  // namespace orbitkeeper
