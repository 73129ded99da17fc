/*
 * Builds the read-only settings map from the shipped defaults, overlays config.json key by key,
 * then forces server_url for --dev or on a managed installed build. The helpers read typed
 * settings from that map, judge whether the service is local (which also decides dev mode) and
 * probe the service for redirects.
 */
#include "common/config.h"

#include <algorithm>
#include <cctype>

#include "common/http.h"
#include "common/paths.h"
#include "common/service_address.h"

namespace orbitkeeper {

Settings default_settings() {
  Settings cfg = Settings::object();
  cfg["scan_interval"] = 10;
  cfg["hash_skip_distance"] = 3;
  cfg["cooldown_seconds"] = 60;
  cfg["cooldown_first_seconds"] = 30;
  cfg["break_window"] = 1800;
  cfg["post_block_grace_seconds"] = 30;
  cfg["enable_haiku"] = true;
  cfg["classify_max_width"] = 1536;
  cfg["classify_max_height"] = nullptr;
  cfg["server_url"] = PRODUCTION_SERVER_URL;
  cfg["blocklist_refresh_seconds"] = 300;
  cfg["http_timeout_seconds"] = 20;
  cfg["disable_delay_seconds"] = 900;
  cfg["enable_location"] = true;
  return cfg;
}

Settings load_config(bool dev, const LogFn& log) {
  Settings cfg = default_settings();
  fs::path path = config_path();
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::string failure;
    auto text = read_text_file(path);
    if (!text) {
      failure = "cannot be read";
    } else {
      auto parsed = parse_json(*text);
      if (!parsed) {
        failure = "not valid JSON";
      } else if (!parsed->is_object()) {
        failure = "not a JSON object";
      } else {
        // Keys replace the defaults one by one, so keys the file omits keep their defaults and
        // unknown keys are kept too. A file that is unreadable, not JSON or not an object leaves
        // the defaults whole and is only logged.
        for (const auto& [key, value] : parsed->items()) cfg[key] = value;
      }
    }
    if (!failure.empty() && log) log(path.string() + " unreadable (" + failure + "); using defaults");
  }
  // The order matters: --dev wins over everything. Otherwise a managed installed build replaces
  // any server_url that is not exactly the production address string, including a non-string
  // value, which is logged through dump().
  if (dev) {
    cfg["server_url"] = DEV_SERVER_URL;
  } else if (is_managed_installed_build() &&
             !(cfg["server_url"].is_string() && cfg["server_url"] == PRODUCTION_SERVER_URL)) {
    if (log) {
      std::string configured =
          cfg["server_url"].is_string() ? cfg["server_url"].get<std::string>() : cfg["server_url"].dump();
      log("Ignoring server_url=" + configured + " from config.json (managed install talks to " +
          PRODUCTION_SERVER_URL + ").");
    }
    cfg["server_url"] = PRODUCTION_SERVER_URL;
  }
  return cfg;
}

bool dev_requested(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--dev") != args.end();
}

bool is_local_server(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return false;
  std::string rest = url.substr(scheme_end + 3);
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  auto at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host == "::1" || host == "0.0.0.0" || host == "127.0.0.1" || host == "localhost";
}

bool resolve_dev_mode(const Settings& cfg) {
  // Dev mode puts a fast-forward button on every cover: on a managed install
  // the user's own config.json cannot switch it on, only --dev's local
  // service does.
  if (!is_managed_installed_build()) {
    if (auto dev_mode = json_bool(cfg, "dev_mode")) return *dev_mode;
  }
  return is_local_server(setting_server_url(cfg));
}

bool check_server_url(const std::string& url, const LogFn& log, double timeout) {
  std::string base = strip_trailing_slashes(url);
  HttpRequest request;
  request.url = base + "/health";
  request.timeout_seconds = timeout;
  HttpResponse response = http_request(request);
  // An unanswered request, such as a timeout or a refused connection, counts as fine. Only a
  // redirect status that also carries a Location header fails the check.
  if (!response.answered()) return true;
  static const long redirects[] = {301, 302, 303, 307, 308};
  bool redirect = std::find(std::begin(redirects), std::end(redirects), response.status) !=
                  std::end(redirects);
  auto location = response.header("location");
  if (redirect && location) {
    if (log) {
      log("WARNING: " + base + " redirects to " + *location +
          ". Authenticated requests will lose their Authorization header and fail. Point "
          "server_url at the host that answers directly.");
    }
    return false;
  }
  return true;
}

double setting_number(const Settings& cfg, const std::string& key, double fallback) {
  return json_number(cfg, key).value_or(fallback);
}

bool setting_flag(const Settings& cfg, const std::string& key, bool fallback) {
  if (!json_has(cfg, key)) return fallback;
  const Json& value = cfg[key];
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_null()) return false;
  // The reading is truthy: 0.0 is false, "no" is true because only emptiness counts, and arrays or
  // objects are true when non-empty.
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get<std::string>().empty();
  return !value.empty();
}

std::string setting_server_url(const Settings& cfg) {
  auto url = json_string(cfg, "server_url");
  return strip_trailing_slashes(url.value_or(PRODUCTION_SERVER_URL));
}

}  // namespace orbitkeeper
