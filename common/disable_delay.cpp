/*
 * Keeps the watchdog's record of when it first saw a disable request, matched by the request's
 * identity, and reads the root-owned delay with a range check. The record file is replaced
 * atomically, and a record that belongs to another request reads as absent.
 */
#include "common/disable_delay.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/paths.h"

namespace orbitkeeper {

Json disable_request_identity(const Json& request) {
  // A field that is absent or not a number becomes null, so two requests missing the same field
  // still compare equal.
  return {{"requested_at", json_number(request, "requested_at") ? request["requested_at"] : Json()},
          {"unlock_at", json_number(request, "unlock_at") ? request["unlock_at"] : Json()}};
}

bool is_sane_disable_delay(double seconds) {
  return std::isfinite(seconds) && seconds >= 0 && seconds <= MAX_DISABLE_DELAY_SECONDS;
}

std::string disable_delay_refusal(double seconds, const std::string& where) {
  std::ostringstream text;
  text << "disable_delay_seconds in " << where << " is " << seconds << "; it must be between 0 and "
       << static_cast<long long>(MAX_DISABLE_DELAY_SECONDS) << " seconds (one week)";
  return text.str();
}

double system_disable_delay(const LogFn& log) {
  auto settings = read_json_object_file(system_config_path());
  auto delay = settings ? json_number(*settings, "disable_delay_seconds") : std::nullopt;
  if (!delay) return DEFAULT_DISABLE_DELAY_SECONDS;
  if (!is_sane_disable_delay(*delay)) {
    if (log) log(disable_delay_refusal(*delay, system_config_path().string()) + "; using the default");
    return DEFAULT_DISABLE_DELAY_SECONDS;
  }
  return *delay;
}

std::optional<double> disable_seen_at(const Json& request) {
  auto record = read_json_object_file(disable_seen_path());
  // Comparing whole identities means a cancelled and re-made request never inherits the earlier
  // seen_at. A matching record without a numeric seen_at also gives nullopt.
  if (!record || !json_has(*record, "request") || (*record)["request"] != disable_request_identity(request)) {
    return std::nullopt;
  }
  return json_number(*record, "seen_at");
}

void record_disable_seen(const Json& request, double seen_at) {
  std::error_code ec;
  std::filesystem::create_directories(system_state_dir(), ec);
  write_text_file_atomic(disable_seen_path(),
                         dump_ascii({{"request", disable_request_identity(request)}, {"seen_at", seen_at}}));
}

void forget_disable_seen() {
  std::error_code ec;
  std::filesystem::remove(disable_seen_path(), ec);
}

}  // namespace orbitkeeper
