#include "agent/sensing/site.h"

#include <array>
#include <string_view>

#include "common/text/unicode_text.h"
#include "common/service_address.h"

namespace orbitkeeper {

namespace {

// The browsers' executable names, plus the names the same browsers' Linux
// builds run under.
constexpr std::array<std::string_view, 20> BROWSER_APPS = {
    "chrome",   "msedge",   "brave",    "vivaldi",   "opera",       "opera_gx",
    "arc",      "chromium", "dia",      "sidekick",  "comet",       "firefox",
    "librewolf", "waterfox", "floorp",  "zen",       "tor",         "chromium-browser",
    "firefox-esr", "vivaldi-bin",
};

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool is_browser_app(const std::string& app) {
  const std::string key = to_lower(trim(app));
  for (std::string_view name : BROWSER_APPS) {
    if (key == name) return true;
  }
  return false;
}

std::string site_from_address(const std::string& raw) {
  const std::string value = trim(raw);
  if (value.find(' ') != std::string::npos) return "";
  const size_t scheme_end = value.find("://");
  const std::string rest = scheme_end == std::string::npos ? value : value.substr(scheme_end + 3);
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 literal holds colons of its own and no dot: a local name.
  if (authority.starts_with('[')) return "";
  if (const size_t colon = authority.find(':'); colon != std::string::npos) {
    authority.erase(colon);
  }
  const std::string host = to_lower(authority);
  if (host.find('.') == std::string::npos) return "";
  return host;
}

bool is_own_surface(const std::string& app, const std::string& site) {
  std::string host = to_lower(trim(site));
  if (host.starts_with("www.")) host.erase(0, 4);
  const std::string own = OWN_HOST;
  if (host == own || ends_with(host, "." + own)) return true;
  return to_lower(trim(app)) == OWN_APP;
}

SiteLookup::SiteLookup(AddressBar& bar, std::shared_ptr<Clock> clock, LogFn log)
    : bar_(bar), clock_(std::move(clock)), log_(std::move(log)) {}

bool SiteLookup::url_lookup_allowed(const std::string& key) {
  auto it = failures_.find(key);
  if (it == failures_.end() || it->second.count < URL_FAILURE_LIMIT) return true;
  if (clock_->monotonic() - it->second.last < URL_RETRY_AFTER_S) return false;
  failures_.erase(it);
  return true;
}

std::string SiteLookup::front_site(const FrontWindow& front) {
  const std::string& app = front.app;
  const std::string key = to_lower(trim(app));
  if (!is_browser_app(key) || !url_lookup_allowed(key)) return "";
  const AddressBarReading reading = bar_.read_address_bar(front);
  switch (reading.status) {
    case AddressBarReading::Outcome::unavailable:
      failures_[key] = {URL_FAILURE_LIMIT, clock_->monotonic()};
      return "";
    case AddressBarReading::Outcome::failed:
      record_failure(key, app, reading.text);
      return "";
    case AddressBarReading::Outcome::focused:
    case AddressBarReading::Outcome::absent:
      return "";
    case AddressBarReading::Outcome::value:
      break;
  }
  if (reading.text.empty()) return "";
  failures_.erase(key);
  return site_from_address(reading.text);
}

void SiteLookup::record_failure(const std::string& key, const std::string& app,
                                const std::string& failure) {
  Failures& entry = failures_[key];
  entry.count += 1;
  entry.last = clock_->monotonic();
  if (entry.count == URL_FAILURE_LIMIT && log_) {
    const std::u32string reason = decode_utf8(failure).substr(0, 120);
    log_("Site lookup unavailable for '" + app + "' (" + encode_utf8(reason) +
         ") \u2014 pausing for " + std::to_string(static_cast<int>(URL_RETRY_AFTER_S / 60)) +
         " minutes, then trying again. Until it works the classifier names the site instead, "
         "and Orbitkeeper's own dashboard is judged like any other page.");
  }
}

}  // namespace orbitkeeper
