#pragma once
// Which site the browser in front shows, and which surfaces are the
// product's own and never judged locally.

#include <map>
#include <memory>
#include <string>

#include "agent/sensing/address_bar.h"
#include "common/clock.h"
#include "common/log.h"

namespace orbitkeeper {

/// The agent's own application name (lower case).
inline constexpr const char* OWN_APP = "orbitkeeper";

inline constexpr int URL_FAILURE_LIMIT = 3;
inline constexpr double URL_RETRY_AFTER_S = 600;

/// Whether the application name, trimmed and lower-cased, is a known browser.
bool is_browser_app(const std::string& app);

/// The lower-case host (without port) of an address-bar value; "" for a
/// search term (a space in the value), a local name (no dot in the host) or a
/// value that is not an address. A value without "://" is read as http.
std::string site_from_address(const std::string& value);

/// True when the site (trimmed, lower-cased, one leading "www." removed) is
/// the service's own host or a sub-domain of it, or the application is the
/// agent itself. The window title and screen text never count.
bool is_own_surface(const std::string& app, const std::string& site);

/// front_site with its per-browser failure pause. Used on the scan-loop
/// thread only (the scan and the per-second blocked-domain check).
class SiteLookup {
 public:
  SiteLookup(AddressBar& bar, std::shared_ptr<Clock> clock, LogFn log);

  /// The host shown in the foreground browser's address bar, or "" when the
  /// window's application is not a browser, its lookups rest, the bar is
  /// focused or unreadable, or it holds a search. The third failure in a row
  /// logs one line and rests that browser's lookups for URL_RETRY_AFTER_S
  /// seconds.
  std::string front_site(const FrontWindow& front);

  /// Whether the browser key may be looked up now; a pause that has run its
  /// course is forgotten here, so a repaired environment heals by itself.
  bool url_lookup_allowed(const std::string& key);

 private:
  struct Failures {
    int count = 0;
    double last = 0;  ///< monotonic seconds
  };

  void record_failure(const std::string& key, const std::string& app, const std::string& failure);

  AddressBar& bar_;
  std::shared_ptr<Clock> clock_;
  LogFn log_;
  std::map<std::string, Failures> failures_;
};

}  // namespace orbitkeeper
