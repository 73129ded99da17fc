#pragma once
// The settings map: shipped defaults, then config.json in the state folder,
// then the --dev flag. Built once per process start and read-only afterwards.

#include <string>
#include <vector>

#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

/// The settings map: a JSON object keyed by setting name.
using Settings = Json;

/// The shipped defaults.
Settings default_settings();

/// Builds the map. dev points server_url at the development service; an
/// installed build on a managed install otherwise pins the production address.
Settings load_config(bool dev = false, const LogFn& log = {});

/// True when one argument (program name excluded) is exactly "--dev".
bool dev_requested(const std::vector<std::string>& args);

/// True when the URL's host, lower-cased, is ::1, 0.0.0.0, 127.0.0.1 or localhost.
bool is_local_server(const std::string& url);

/// dev_mode when it is a boolean (not on an installed, managed build, where
/// it is ignored), else whether server_url is local.
bool resolve_dev_mode(const Settings& cfg);

/// GET <url>/health without following redirects: false (after a warning) when it
/// redirects, true otherwise, failures included.
bool check_server_url(const std::string& url, const LogFn& log = {}, double timeout = 10);

/// A number setting, or fallback when absent or not a number.
double setting_number(const Settings& cfg, const std::string& key, double fallback);
/// A boolean setting read truthily (absent gives fallback; null, 0, "" and false are false).
bool setting_flag(const Settings& cfg, const std::string& key, bool fallback);
/// The service address without trailing slashes.
std::string setting_server_url(const Settings& cfg);

}  // namespace orbitkeeper
