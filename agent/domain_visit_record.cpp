#include "agent/domain_visit_record.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include "agent/device.h"
#include "common/digest.h"

namespace orbitkeeper {

std::string normalise_host(const std::string& host) {
  std::string out;
  out.reserve(host.size());
  for (char c : host) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

const Json* blocked_domain_rule(const Json& rules, const std::string& host) {
  const std::string wanted = normalise_host(host);
  if (wanted.empty() || !rules.is_array()) return nullptr;
  for (const Json& rule : rules) {
    if (!rule.is_object()) continue;
    auto hosts = rule.find("hosts");
    if (hosts == rule.end() || !hosts->is_array()) continue;
    for (const Json& listed : *hosts) {
      if (listed.is_string() && listed.get<std::string>() == wanted) return &rule;
    }
  }
  return nullptr;
}

std::string visit_account_key(const std::optional<std::string>& token) {
  return token ? sha256_hex16(*token) : std::string();
}

std::string iso_utc_micro(double wall_seconds) {
  using namespace std::chrono;
  const sys_time<microseconds> at{microseconds(std::llround(wall_seconds * 1e6))};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> time{at - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld+00:00",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<long long>(time.subseconds().count()));
  return text;
}

DomainVisits::DomainVisits(std::filesystem::path path, std::shared_ptr<Clock> clock, LogFn log)
    : path_(std::move(path)), clock_(std::move(clock)), log_(std::move(log)) {
  state = read_json_object_file(path_).value_or(Json::object());
}

std::optional<PendingDomainReport> DomainVisits::observe(const std::string& app,
                                                         const std::string& host, const Json& rules,
                                                         const std::string& account_key) {
  if (host.empty()) return std::nullopt;
  const std::string hostname = normalise_host(host);
  const Json* rule = blocked_domain_rule(rules, hostname);

  const std::string key = account_key + "|" + app + "|" + hostname;
  if (json_string(state, "visit") != key) {
    state = Json{{"visit", key}, {"sent", false}};
    save();
  }
  if (rule == nullptr || json_bool(state, "sent").value_or(false)) return std::nullopt;

  auto event = state.find("event");
  if (event == state.end() || !event->is_object() || !json_string(*event, "eventId")) {
    state["event"] = Json{{"eventId", random_uuid()},
                          {"hostname", hostname},
                          {"observedAt", iso_utc_micro(clock_->wall())}};
    save();
  }
  return PendingDomainReport{*rule, state["event"]};
}

void DomainVisits::finish() {
  state["sent"] = true;
  save();
}

bool DomainVisits::covered() const {
  return json_bool(state, "covered").value_or(false);
}

void DomainVisits::mark_covered() {
  state["covered"] = true;
  save();
}

void DomainVisits::save() {
  try {
    std::filesystem::create_directories(path_.parent_path());
    write_text_file_atomic(path_, dump_ascii(state));
  } catch (const std::exception& e) {
    if (log_) log_(std::string("domain visit not saved: ") + e.what());
  }
}

}  // namespace orbitkeeper
