#pragma once
// Log rows, the account-wide infraction meter and forced breaks.
//
// The meter counts the account's infractions inside a rolling window
// (meter_window_seconds), counting only those after the last break began, so
// a served break starts the count afresh. The infraction that brings the
// count to the threshold starts a break of break_seconds; `warn` is true one
// infraction before that.

#include <httplib.h>

#include <string>

#include "common/json.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

struct LogRow {
  std::string device_id, status, detail, app, window_title, site, rule, keyword;
  bool infraction = false;
};

int64_t insert_log(Service& svc, const Account& account, const LogRow& row);

struct MeterState {
  int count = 0;
  bool warn = false;
};
MeterState meter_state(Service& svc, const Account& account);

/// Logs an infraction and starts a forced break when it reaches the threshold.
/// The account's break fields are updated in place. Returns the log id.
int64_t record_infraction(Service& svc, Account& account, const LogRow& row);

/// {count, warn} for replies.
Json meter_json(Service& svc, const Account& account);
/// {secondsRemaining, message} while a break runs, else null. Given the
/// asking device, a block cover that another device of the account reported
/// and that is still up counts as a break here too, for its remaining
/// seconds (the later of the two ends wins).
Json break_json(Service& svc, const Account& account, const std::string& device_id = "");
/// Starts a break now (the scenario interface and the meter both use it).
void start_break(Service& svc, Account& account, int seconds, const std::string& message);

void register_meter_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
